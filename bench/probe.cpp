// Probes every file of a list the way the folder scan does (format from the first
// bytes, else the extension) and times it; then times exiftool over the same list in
// one process, and compares width, height and duration on every file both read.
//
//   bench_probe [-v] LIST_FILE   (one path per line; -v prints every file's values)

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "library/probe/format.hpp"
#include "library/probe/probe.hpp"

namespace probe = quorvane_lib::library::probe;
using Clock = std::chrono::steady_clock;

namespace {

struct Seen {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::optional<double> duration_ms;
};

std::optional<probe::MediaProbe> probe_like_the_scan(const std::filesystem::path& path) {
    auto format = probe::sniff_format(path);
    if (!format) {
        std::string ext = path.extension().string();
        if (!ext.empty()) ext.erase(0, 1);
        format = probe::format_from_extension(ext);
    }
    if (!format) return std::nullopt;
    return probe::probe_file(path, *format);
}

double seconds_since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// exiftool's Duration: seconds as a number, or "h:mm:ss.fraction" text from a
// Matroska tag; anything else is unknown.
std::optional<double> duration_seconds(const nlohmann::json& value) {
    if (value.is_number()) return value.get<double>();
    if (!value.is_string()) return std::nullopt;
    unsigned h = 0, m = 0;
    double s = 0;
    if (std::sscanf(value.get<std::string>().c_str(), "%u:%u:%lf", &h, &m, &s) == 3) return h * 3600.0 + m * 60.0 + s;
    return std::nullopt;
}

std::optional<std::uint32_t> side(const nlohmann::json& object, const char* key) {
    const auto it = object.find(key);
    if (it == object.end() || !it->is_number_integer()) return std::nullopt;
    const auto value = it->get<std::int64_t>();
    // A top-down BMP states a negative height; the catalogue stores its magnitude.
    const auto magnitude = value < 0 ? -value : value;
    if (magnitude == 0 || magnitude > 0xFFFFFFFF) return std::nullopt;
    return static_cast<std::uint32_t>(magnitude);
}

// What exiftool says, turned into the catalogue's conventions: sides swapped for an
// EXIF orientation of 5-8 and for a track rotated by 90 or 270 degrees.
std::map<std::string, Seen> run_exiftool(const std::string& list, bool fast, double& seconds) {
    const std::string command =
        fmt::format("exiftool {}-n -json -q -q -ImageWidth -ImageHeight -Duration -Rotation -Orientation -@ '{}'",
                    fast ? "-fast2 " : "", list);
    const auto start = Clock::now();
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) throw std::runtime_error("cannot run exiftool");
    std::string output;
    char buffer[65536];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) output.append(buffer, n);
    pclose(pipe);
    seconds = seconds_since(start);

    std::map<std::string, Seen> seen;
    if (output.find('[') == std::string::npos) return seen;  // nothing read at all
    for (const auto& object : nlohmann::json::parse(output)) {
        const auto width = side(object, "ImageWidth");
        const auto height = side(object, "ImageHeight");
        if (!width || !height) continue;
        Seen s{*width, *height, std::nullopt};
        const int orientation = object.value("Orientation", 1);
        const int rotation = object.value("Rotation", 0);
        if ((orientation >= 5 && orientation <= 8) || rotation == 90 || rotation == 270) std::swap(s.width, s.height);
        if (const auto it = object.find("Duration"); it != object.end()) {
            if (auto secs = duration_seconds(*it)) s.duration_ms = *secs * 1000.0;
        }
        seen.emplace(object.at("SourceFile").get<std::string>(), s);
    }
    return seen;
}

}  // namespace

int main(int argc, char** argv) {
    const bool verbose = argc == 3 && std::string(argv[1]) == "-v";
    if (argc != 2 && !verbose) {
        std::fprintf(stderr, "usage: %s [-v] LIST_FILE\n", argv[0]);
        return 2;
    }
    const char* list = argv[argc - 1];
    std::vector<std::string> files;
    {
        std::ifstream in(list);
        for (std::string line; std::getline(in, line);) {
            if (!line.empty()) files.push_back(line);
        }
    }
    if (files.empty()) {
        std::fprintf(stderr, "no files listed in %s\n", list);
        return 2;
    }

    // Our probes: three passes over warm files, the median counts.
    std::vector<std::optional<probe::MediaProbe>> ours(files.size());
    std::vector<double> passes;
    for (int pass = 0; pass < 3; ++pass) {
        const auto start = Clock::now();
        for (std::size_t i = 0; i < files.size(); ++i) ours[i] = probe_like_the_scan(files[i]);
        passes.push_back(seconds_since(start));
    }
    std::sort(passes.begin(), passes.end());
    const double ours_seconds = passes[1];

    double exif_seconds = 0;
    auto theirs = run_exiftool(list, true, exif_seconds);

    // With -fast2 exiftool stops at the media data, so it never reaches a movie header
    // written after it. Those files are read again without -fast2, untimed, so that
    // every value we found is still compared.
    std::size_t rechecked = 0;
    {
        const std::string again = std::string(list) + ".unread";
        std::ofstream out(again);
        for (std::size_t i = 0; i < files.size(); ++i) {
            if (ours[i] && !theirs.contains(files[i])) {
                out << files[i] << '\n';
                ++rechecked;
            }
        }
        out.close();
        if (rechecked > 0) {
            double ignored = 0;
            theirs.merge(run_exiftool(again, false, ignored));
        }
        std::remove(again.c_str());
    }

    std::size_t both = 0, ours_only = 0, theirs_only = 0, disagreements = 0;
    for (std::size_t i = 0; i < files.size(); ++i) {
        const auto it = theirs.find(files[i]);
        const bool they_read = it != theirs.end();
        if (verbose) {
            std::printf("%s: ours %s exiftool %s\n", files[i].c_str(),
                        ours[i] ? fmt::format("{}x{} {}", ours[i]->width, ours[i]->height,
                                              ours[i]->duration_ms ? fmt::format("{} ms", *ours[i]->duration_ms) : "-")
                                      .c_str()
                                : "none",
                        they_read ? fmt::format("{}x{} {}", it->second.width, it->second.height,
                                                it->second.duration_ms ? fmt::format("{:.3f} ms", *it->second.duration_ms)
                                                                       : "-")
                                        .c_str()
                                  : "none");
        }
        if (!ours[i] || !they_read) {
            ours_only += ours[i] && !they_read;
            theirs_only += !ours[i] && they_read;
            continue;
        }
        ++both;
        const Seen& t = it->second;
        const auto& o = *ours[i];
        bool same = o.width == t.width && o.height == t.height;
        // Durations are compared where both state one: ours is whole milliseconds, truncated.
        if (o.duration_ms && t.duration_ms) same = same && std::fabs(double(*o.duration_ms) - *t.duration_ms) < 1.0;
        if (!same) {
            if (++disagreements <= 20) {
                std::printf("disagree: %s ours %ux%u %s exiftool %ux%u %s\n", files[i].c_str(), o.width, o.height,
                            o.duration_ms ? fmt::format("{} ms", *o.duration_ms).c_str() : "-", t.width, t.height,
                            t.duration_ms ? fmt::format("{:.3f} ms", *t.duration_ms).c_str() : "-");
            }
        }
    }

    const double ours_fps = double(files.size()) / ours_seconds;
    const double exif_fps = double(files.size()) / exif_seconds;
    std::printf("ours: %zu files in %.3f s (median of 3 passes: %.3f / %.3f / %.3f s)\n", files.size(), ours_seconds,
                passes[0], passes[1], passes[2]);
    std::printf("exiftool: %zu files in %.3f s (one process, one pass)\n", files.size(), exif_seconds);
    std::printf("read by both: %zu (%zu of them by exiftool only without -fast2, untimed), only by ours: %zu, "
                "only by exiftool: %zu\n",
                both, rechecked, ours_only, theirs_only);
    std::printf("result: files=%zu ours_fps=%.0f exiftool_fps=%.0f ratio=%.1f disagreements=%zu\n", files.size(),
                ours_fps, exif_fps, ours_fps / exif_fps, disagreements);
    return 0;
}
