// The program's resident size around a burst of reduced copies: the real asset server makes COPIES
// reduced copies of 12-megapixel photos for AT_ONCE clients at a time, each on a connection of its
// own (a page filling a grid), and the resident size is read before the burst, at its peak and a
// second after it, with the allocator's own figures. Measured twice in the same run, each time in
// a fresh process: with the C library's default thresholds (which rise as large blocks are freed)
// and with the program's fixed one.
//
//   bench_copies_memory LIST_FILE COPIES AT_ONCE

#include <arpa/inet.h>
#include <malloc.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "app/large_blocks.hpp"
#include "framework/asset_scope.hpp"
#include "framework/assets/asset_server.hpp"
#include "library/picture/reduced_jpeg.hpp"
#include "library/probe/content_type.hpp"

namespace {

using namespace quorvane_lib;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// The photos are asked for with these fits and up, one more for each round through the list: every
// request is then a copy not made before (none is found kept), while each one costs the same
// decoding (the same reduction by eighths).
constexpr unsigned kFirstFit = 200;

// Reads one field of /proc/self/status, whose sizes are in kB, and returns it in MiB: for "VmRSS:
// 204800 kB", std::stod skips the leading blanks, stops at " kB" and gives 204800 / 1024 = 200.0.
// The trailing colon in the key keeps one field name from matching a longer one that starts with
// it. Returns -1 when the field is absent.
double status_mib(const char* field) {
    std::ifstream status("/proc/self/status");
    const std::string key = std::string(field) + ":";
    for (std::string line; std::getline(status, line);) {
        if (line.rfind(key, 0) == 0) return std::stod(line.substr(key.size())) / 1024.0;
    }
    return -1;
}

// Opens a loopback TCP connection to the given port and returns its descriptor, or -1; on a failed
// connect the socket is closed, so the many calls of a burst do not pile up descriptors.
int connect_to(std::uint16_t port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) return fd;
    if (fd >= 0) ::close(fd);
    return -1;
}

// Copy when the body is smaller than the photo on disk, Original when it is not, Failed when there
// is no connection, no 200 status or no end of the head.
enum class Outcome { Copy, Original, Failed };

// One request on a connection of its own, read until the server closes it.
Outcome fetch(std::uint16_t port, const std::string& target, std::uint64_t original_size) {
    const int fd = connect_to(port);
    if (fd < 0) return Outcome::Failed;
    // A 30-second receive timeout makes recv return -1 if the server stalls, which ends the read
    // loop with whatever arrived instead of blocking the client thread forever.
    timeval limit{30, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    // Connection: close lets the client read until the server ends the stream (recv returns 0) and
    // take everything as one answer, with no need to parse Content-Length.
    const std::string request =
        "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\nConnection: close\r\n\r\n";
    std::string raw;
    // A short or failed send leaves raw empty, which the status test below turns into Failed.
    if (::send(fd, request.data(), request.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(request.size())) {
        char buffer[65536];
        ssize_t got;
        while ((got = ::recv(fd, buffer, sizeof buffer, 0)) > 0) raw.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(fd);
    const auto end_of_head = raw.find("\r\n\r\n");
    if (raw.rfind("HTTP/1.1 200", 0) != 0 || end_of_head == std::string::npos) return Outcome::Failed;
    // The body length is what follows the head and its 4-byte blank line: with 50,000 bytes read
    // and the head ending at 300, the body is 49,696 bytes, and it is compared with the file's
    // size on disk.
    return raw.size() - end_of_head - 4 < original_size ? Outcome::Copy : Outcome::Original;
}

// Keeps letters, digits and / . - _ as they are and writes every other byte as %XX in upper-case
// hex, so a space becomes %20.
std::string percent_encoded(const std::string& path) {
    std::string out;
    for (unsigned char c : path) {
        if (std::isalnum(c) || c == '/' || c == '.' || c == '-' || c == '_') {
            out.push_back(static_cast<char>(c));
        } else {
            out += fmt::format("%{:02X}", c);
        }
    }
    return out;
}

// One measurement, in this process; prints one line of "name=value" figures.
int measure(bool fixed, const std::vector<std::string>& photos, int copies, int at_once) {
    // In fixed mode the threshold must be set before the server starts and allocates anything. If
    // setting it fails, the run ends with status 1, so the parent reports a failed run rather than
    // printing default figures under the fixed label.
    if (fixed && !app::return_large_blocks_to_the_system()) {
        fmt::print(stderr, "copies_memory: the threshold was not set (MALLOC_MMAP_THRESHOLD_ in the environment?)\n");
        return 1;
    }
    framework::AssetScope scope;
    std::vector<std::uint64_t> sizes;
    for (const auto& photo : photos) {
        scope.allow_directory(fs::canonical(photo).parent_path());
        // sizes is kept parallel to photos by index; fetch uses it to tell a reduced copy from the
        // original.
        sizes.push_back(fs::file_size(photo));
    }
    framework::assets::AssetServer server{
        scope, library::probe::asset_content_type, "", framework::assets::ConnectionLimits{},
        framework::assets::Reducer{library::picture::reducible_type, library::picture::reduced_jpeg}};
    if (!server.start()) return 1;
    // The target prefix is the part of base_url after origin, so each request path is that prefix
    // followed by the encoded absolute file path.
    const std::string base = server.base_url().substr(server.origin().size());
    // The baseline is taken after the server has started and before any request.
    const double before = status_mib("VmRSS");

    // next is the shared work counter: each thread claims an index with a post-increment, so every
    // index from 0 to copies - 1 is fetched exactly once across all threads. The result counters
    // are atomic so that concurrent increments are not lost.
    std::atomic<int> next{0};
    std::atomic<int> made{0}, originals{0}, failed{0};
    const auto start = Clock::now();
    std::vector<std::thread> clients;
    for (int c = 0; c < at_once; ++c) {
        clients.emplace_back([&] {
            for (int i = next++; i < copies; i = next++) {
                const auto which = static_cast<std::size_t>(i) % photos.size();
                // which cycles through the list, and fit rises by one after each full round. With
                // 3 photos and 7 copies, indexes 0–2 ask for fit 200, 3–5 for fit 201 and 6 for
                // photo 0 at fit 202, so no photo and fit pair is asked for twice.
                const unsigned fit = kFirstFit + static_cast<unsigned>(i / static_cast<int>(photos.size()));
                const std::string target =
                    base + percent_encoded(fs::canonical(photos[which]).string()) + "?fit=" + std::to_string(fit);
                switch (fetch(server.port(), target, sizes[which])) {
                    case Outcome::Copy: ++made; break;
                    case Outcome::Original: ++originals; break;
                    case Outcome::Failed: ++failed; break;
                }
            }
        });
    }
    for (auto& client : clients) client.join();
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    std::this_thread::sleep_for(std::chrono::seconds(1));  // the server's connection threads end
    const double after = status_mib("VmRSS");
    // VmHWM is the highest resident size the process has reached, so it covers the peak of the
    // burst even though no sample is taken during it.
    const double peak = status_mib("VmHWM");
    // From mallinfo2: arena is the main heap space, hblkhd the bytes in separately mapped blocks,
    // uordblks the bytes in use on the heap and fordblks the free bytes it still holds. Mapped
    // blocks count as in use for as long as they exist, so in_use adds them.
    const auto heap = ::mallinfo2();
    constexpr double kMib = 1024.0 * 1024.0;
    // Every figure is printed as name=value on one line, which is the form figures_of parses in
    // the parent.
    fmt::print("before={:.1f} peak={:.1f} after={:.1f} arena={:.1f} mapped={:.1f} in_use={:.1f} free_held={:.1f} "
               "copies={} originals={} failed={} seconds={:.2f}\n",
               before, peak, after, static_cast<double>(heap.arena) / kMib, static_cast<double>(heap.hblkhd) / kMib,
               static_cast<double>(heap.uordblks + heap.hblkhd) / kMib, static_cast<double>(heap.fordblks) / kMib,
               made.load(), originals.load(), failed.load(), seconds);
    server.stop();
    return 0;
}

// Splits the line on white space and keeps each word that contains '=', parsing the text after it
// with std::stod. Words without '=' are ignored, and a repeated name keeps its last value.
std::map<std::string, double> figures_of(const std::string& line) {
    std::map<std::string, double> figures;
    std::istringstream words(line);
    for (std::string word; words >> word;) {
        const auto equals = word.find('=');
        if (equals != std::string::npos) figures[word.substr(0, equals)] = std::stod(word.substr(equals + 1));
    }
    return figures;
}

}  // namespace

int main(int argc, char** argv) {
    // A child is started as "--measure MODE LIST COPIES AT_ONCE" (argc 6) and the parent as "LIST
    // COPIES AT_ONCE" (argc 4). The offset of 2 lets the same lines read the list, the copy count
    // and the concurrency in both cases.
    const bool child = argc == 6 && std::string(argv[1]) == "--measure";
    if (!child && argc != 4) {
        std::fprintf(stderr, "usage: bench_copies_memory LIST_FILE COPIES AT_ONCE\n");
        return 2;
    }
    const int offset = child ? 2 : 0;
    std::vector<std::string> photos;
    std::ifstream list(argv[offset + 1]);
    for (std::string line; std::getline(list, line);) {
        if (!line.empty()) photos.push_back(line);
    }
    const int copies = std::atoi(argv[offset + 2]);
    const int at_once = std::atoi(argv[offset + 3]);
    // std::atoi returns 0 for text that is not a number, and that is rejected here with status 2.
    if (photos.empty() || copies <= 0 || at_once <= 0) return 2;
    // Only the exact word "fixed" sets the threshold; any other mode, "default" included, runs
    // with the C library's own thresholds.
    if (child) return measure(std::string(argv[2]) == "fixed", photos, copies, at_once);

    double megabytes = 0;
    for (const auto& photo : photos) megabytes += static_cast<double>(fs::file_size(photo)) / (1024.0 * 1024.0);
    fmt::print("{} photos ({:.1f} MiB on average); {} reduced copies, {} at a time, each on a connection of its own; "
               "fixed threshold {} KiB\n",
               photos.size(), megabytes / static_cast<double>(photos.size()), copies, at_once,
               app::kMappedBlockBytes / 1024);
    fmt::print("{:<10}{:>9}{:>9}{:>9}{:>9}   {:>9}{:>9}{:>9}{:>10}   {:>7}{:>10}{:>7}{:>8}\n", "allocator", "before", "peak",
               "after", "kept", "arena", "mapped", "in use", "free held", "copies", "originals", "failed", "s");
    std::map<std::string, std::map<std::string, double>> runs;
    // Each mode runs in a fresh process started from this same executable, found through
    // /proc/self/exe, so one measurement's heap and resident size cannot carry over into the
    // other.
    const std::string self = fs::read_symlink("/proc/self/exe").string();
    for (const char* mode : {"default", "fixed"}) {
        const std::string command = fmt::format("'{}' --measure {} '{}' {} {}", self, mode, argv[1], copies, at_once);
        FILE* measured = ::popen(command.c_str(), "r");
        if (measured == nullptr) return 1;
        std::string line;
        char buffer[1024];
        while (std::fgets(buffer, sizeof buffer, measured) != nullptr) line += buffer;
        // pclose returns non-zero when the child exits with status 1 or 2 or is killed, and an
        // empty output also counts as a failed run.
        if (::pclose(measured) != 0 || line.empty()) {
            fmt::print(stderr, "copies_memory: the {} run failed\n", mode);
            return 1;
        }
        auto f = figures_of(line);
        // kept is the resident growth that remains a second after the burst: with before = 40 and
        // after = 310, kept = 270 MiB.
        f["kept"] = f["after"] - f["before"];
        fmt::print("{:<10}{:>9.1f}{:>9.1f}{:>9.1f}{:>9.1f}   {:>9.1f}{:>9.1f}{:>9.1f}{:>10.1f}   {:>7.0f}{:>10.0f}{:>7.0f}{:>8.2f}\n",
                   mode, f["before"], f["peak"], f["after"], f["kept"], f["arena"], f["mapped"], f["in_use"],
                   f["free_held"], f["copies"], f["originals"], f["failed"], f["seconds"]);
        runs[mode] = f;
    }
    fmt::print("(MiB; kept = after - before; arena, mapped, in use and free held are the allocator's own figures "
               "after the burst)\n");
    auto& d = runs["default"];
    auto& x = runs["fixed"];
    // kept_ratio is the default run's kept size divided by the fixed run's. It prints 0 when the
    // fixed run kept nothing or shrank, which avoids dividing by zero or a negative number.
    fmt::print("result: copies={} at_once={} default_before_mib={:.0f} default_peak_mib={:.0f} default_after_mib={:.0f} "
               "default_kept_mib={:.0f} fixed_before_mib={:.0f} fixed_peak_mib={:.0f} fixed_after_mib={:.0f} "
               "fixed_kept_mib={:.0f} fixed_copies={:.0f} kept_ratio={:.2f}\n",
               copies, at_once, d["before"], d["peak"], d["after"], d["kept"], x["before"], x["peak"], x["after"],
               x["kept"], x["copies"], x["kept"] > 0 ? d["kept"] / x["kept"] : 0.0);
    return 0;
}
