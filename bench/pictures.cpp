// Times reduced copies of the photos in a list (one path per line) for a given fit: ours (the
// JPEG decoder scaling by eighths while it decodes, then a new JPEG), gdk-pixbuf's loader asked
// for the same size (it scales while decoding too, then resamples) and ImageMagick's mogrify over
// the whole list in one process. Prints each one's milliseconds per photo and the ratio to ours.
//
//   bench_pictures LIST_FILE FIT

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "library/picture/reduced_jpeg.hpp"

namespace {

using Clock = std::chrono::steady_clock;

double ms_since(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

std::string read_all(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: bench_pictures LIST_FILE FIT\n");
        return 2;
    }
    const unsigned fit = static_cast<unsigned>(std::atoi(argv[2]));
    std::vector<std::string> paths;
    std::ifstream list(argv[1]);
    for (std::string line; std::getline(list, line);) {
        if (!line.empty()) paths.push_back(line);
    }
    if (paths.empty()) return 2;
    const auto count = static_cast<double>(paths.size());
    auto kib_each = [count](std::size_t bytes) { return static_cast<double>(bytes) / 1024.0 / count; };

    std::vector<std::string> files;
    std::size_t original_bytes = 0;
    for (const auto& path : paths) {
        files.push_back(read_all(path));
        original_bytes += files.back().size();
    }

    // Ours, from bytes already in memory (as the server holds them).
    std::size_t ours_bytes = 0;
    int ours_width = 0;
    auto start = Clock::now();
    for (const auto& file : files) {
        auto copy = quorvane_lib::library::picture::reduced_jpeg(
            {reinterpret_cast<const std::uint8_t*>(file.data()), file.size()}, fit);
        if (!copy) {
            std::fprintf(stderr, "no reduced copy\n");
            return 1;
        }
        ours_bytes += copy->size();
    }
    const double ours_ms = ms_since(start) / count;
    {
        auto copy = quorvane_lib::library::picture::reduced_jpeg(
            {reinterpret_cast<const std::uint8_t*>(files[0].data()), files[0].size()}, fit);
        GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
        gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(copy->data()), copy->size(), nullptr);
        gdk_pixbuf_loader_close(loader, nullptr);
        ours_width = gdk_pixbuf_get_width(gdk_pixbuf_loader_get_pixbuf(loader));
        g_object_unref(loader);
    }

    // gdk-pixbuf, from the same bytes, to the same longer side, saved as JPEG of the same quality.
    std::size_t pixbuf_bytes = 0;
    start = Clock::now();
    for (const auto& file : files) {
        GInputStream* stream = g_memory_input_stream_new_from_data(file.data(), static_cast<gssize>(file.size()), nullptr);
        GdkPixbuf* pixbuf = gdk_pixbuf_new_from_stream_at_scale(stream, static_cast<int>(fit), static_cast<int>(fit), TRUE,
                                                                nullptr, nullptr);
        g_object_unref(stream);
        if (pixbuf == nullptr) return 1;
        gchar* out = nullptr;
        gsize out_size = 0;
        gdk_pixbuf_save_to_buffer(pixbuf, &out, &out_size, "jpeg", nullptr, "quality", "88", nullptr);
        pixbuf_bytes += out_size;
        g_free(out);
        g_object_unref(pixbuf);
    }
    const double pixbuf_ms = ms_since(start) / count;

    // ImageMagick in one process over every file, with its JPEG size hint (it too scales while decoding).
    const auto out_dir = std::filesystem::temp_directory_path() / fmt::format("bench_pictures_{}", ::getpid());
    std::filesystem::create_directories(out_dir);
    std::string command = fmt::format("mogrify -path '{}' -define jpeg:size={}x{} -thumbnail {}x{} -quality 88", out_dir.string(),
                                      2 * fit, 2 * fit, fit, fit);
    for (const auto& path : paths) command += " '" + path + "'";
    start = Clock::now();
    const int status = std::system(command.c_str());
    const double magick_ms = ms_since(start) / count;
    std::filesystem::remove_all(out_dir);

    fmt::print("photos: {} of {:.1f} MiB on average; fit {}; our copies {} px wide, {:.0f} KiB on average\n", files.size(),
               kib_each(original_bytes) / 1024.0, fit, ours_width, kib_each(ours_bytes));
    fmt::print("ours {:.1f} ms, gdk-pixbuf {:.1f} ms ({:.0f} KiB), imagemagick {:.1f} ms per photo\n", ours_ms, pixbuf_ms,
               kib_each(pixbuf_bytes), magick_ms);
    fmt::print("result: photos={} fit={} ours_ms={:.1f} pixbuf_ms={:.1f} magick_ms={} pixbuf_vs_ours={:.2f} magick_vs_ours={}\n",
               files.size(), fit, ours_ms, pixbuf_ms, status == 0 ? fmt::format("{:.1f}", magick_ms) : "n/a",
               pixbuf_ms / ours_ms, status == 0 ? fmt::format("{:.2f}", magick_ms / ours_ms) : "n/a");
    return 0;
}
