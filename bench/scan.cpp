// The folder scan over a generated tree of image files in nested folders: a first scan
// into an empty catalogue and a rescan with nothing changed, beside `find` (the floor of
// a rescan: one listing entry and one stat per file) and `exiftool` (what a user would
// otherwise run to read dimensions), timed on the same tree in the same run.

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "db/db.hpp"
#include "library/scan.hpp"
#include "parallel/work_pool.hpp"

namespace {

using namespace quorvane_lib;
namespace fs = std::filesystem;

// Any failed step prints its reason and ends the run with status 1, so no timings are printed for
// a broken scan.
void check(bool ok, const std::string& what) {
    if (!ok) {
        fmt::print(stderr, "scan benchmark: {}\n", what);
        std::exit(1);
    }
}

// Appends the low 16 bits of v, low byte first; for 640 (0x0280) that is 0x80 then 0x02, and any
// higher bits are dropped.
void put16le(std::string& b, std::uint32_t v) {
    b += static_cast<char>(v & 0xff);
    b += static_cast<char>((v >> 8) & 0xff);
}
// Writes the low half first and then the high half, so 54 becomes the bytes 36 00 00 00.
void put32le(std::string& b, std::uint32_t v) {
    put16le(b, v & 0xffff);
    put16le(b, v >> 16);
}
// High byte first; 480 (0x01E0) becomes 0x01 then 0xE0.
void put16be(std::string& b, std::uint32_t v) {
    b += static_cast<char>((v >> 8) & 0xff);
    b += static_cast<char>(v & 0xff);
}

// Just the headers that the probes (and exiftool) read, in five formats.
std::string media_bytes(int index, std::uint32_t w, std::uint32_t h, std::string& extension) {
    std::string b;
    // The format cycles with the index: file i is jpg when i % 5 is 0, png for 1, gif for 2, bmp
    // for 3 and webp for 4, so each format gets about a fifth of the tree.
    switch (index % 5) {
        case 0:
            extension = "jpg";
            b = std::string("\xFF\xD8\xFF\xC0\x00\x11\x08", 7);
            // Height goes before width here, as a JPEG frame header orders them.
            put16be(b, h);
            put16be(b, w);
            b += std::string("\x03\x01\x11\x00\x02\x11\x01\x03\x11\x01\xFF\xD9", 12);
            break;
        case 1:
            extension = "png";
            b = std::string("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR", 16);
            // Width and height are each 32-bit big-endian, written as their high 16-bit half and
            // then their low half.
            put16be(b, w >> 16), put16be(b, w), put16be(b, h >> 16), put16be(b, h);
            b += std::string("\x08\x06\0\0\0\0\0\0\0", 9);
            break;
        case 2:
            extension = "gif";
            b = "GIF89a";
            // Width then height, each as 16 bits, low byte first.
            put16le(b, w), put16le(b, h);
            b += std::string("\0\0\0;", 4);
            break;
        case 3:
            extension = "bmp";
            b = "BM";
            // Width and height are the fifth and sixth 32-bit little-endian words after the "BM"
            // signature.
            put32le(b, 54), put32le(b, 0), put32le(b, 54), put32le(b, 40), put32le(b, w), put32le(b, h);
            b += std::string(28, '\0');
            break;
        default:
            extension = "webp";
            b = "RIFF";
            put32le(b, 22);
            b += "WEBPVP8X";
            put32le(b, 10), put32le(b, 0);
            // Width and height are stored minus one in three little-endian bytes, with the top
            // byte always zero here; 640 becomes 639 (0x27F), written as 7F 02 00.
            b += static_cast<char>((w - 1) & 0xff), b += static_cast<char>(((w - 1) >> 8) & 0xff), b += '\0';
            b += static_cast<char>((h - 1) & 0xff), b += static_cast<char>(((h - 1) >> 8) & 0xff), b += '\0';
    }
    return b;
}

// 20 top folders of 10 subfolders each, files spread over them; made once per size.
fs::path make_tree(const fs::path& cache, int files) {
    // The tree and its marker file carry the file count in their names, so each size has its own
    // cached tree.
    const fs::path tree = cache / fmt::format("scan-tree-{}", files);
    const fs::path done = cache / fmt::format("scan-tree-{}.complete", files);
    // The marker is written only after every file, so a tree whose build was cut short has no
    // marker and is wiped and rebuilt.
    if (fs::exists(done)) return tree;
    fs::remove_all(tree);
    for (int i = 0; i < files; ++i) {
        // File i goes to album(i % 20)/set((i / 20) % 10); for i = 437 that is album17/set1.
        const fs::path dir = tree / fmt::format("album{:02}", i % 20) / fmt::format("set{}", (i / 20) % 10);
        // The folder pair depends only on i % 200, so the first 200 indices meet every folder pair
        // that any later file uses, and only those need to create it.
        if (i < 200) fs::create_directories(dir);
        std::string extension;
        // Sizes vary from 640 to 736 wide and from 480 to 568 high, so the files do not all share
        // the same dimensions.
        const auto bytes = media_bytes(i, 640 + static_cast<std::uint32_t>(i % 97), 480 + static_cast<std::uint32_t>(i % 89), extension);
        std::ofstream(dir / fmt::format("img{:06}.{}", i, extension), std::ios::binary) << bytes;
    }
    // The marker is written last, and its presence is the only thing checked on the next run.
    std::ofstream(done) << files;
    return tree;
}

double seconds(const std::function<void()>& work) {
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The vector is taken by copy and sorted; with five rounds it returns the third-smallest time.
double median(std::vector<double> times) {
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

// Never cancels, so every scan it watches runs to the end.
struct CountingObserver : library::scan::ScanObserver {
    std::uint64_t files = 0;
    void on_file(std::uint64_t count) override { files = count; }
    void on_batch_saved() override {}
    bool cancelled() override { return false; }
};

}  // namespace

int main(int argc, char** argv) {
    // A non-numeric argument reads as 0, which the check below rejects.
    const int files = argc > 1 ? std::atoi(argv[1]) : 20'000;
    const unsigned threads = parallel::core_count();
    check(files >= 100, "give at least 100 files");
    const char* build_dir = std::getenv("QUORVANE_BUILD_DIR");
    const fs::path cache = fs::absolute(build_dir != nullptr ? fs::path(build_dir) : fs::path("build")) / "bench-data";
    fs::create_directories(cache);
    // Resolved to a canonical path, so the folder row, both scans and find all use the same
    // absolute path.
    const fs::path tree = fs::canonical(make_tree(cache, files));
    const fs::path catalogue = cache / fmt::format("scan-{}.sqlite3", files);
    // Removes the catalogue and SQLite's write-ahead-log and shared-memory files, so each run
    // starts from a new catalogue.
    for (const char* suffix : {"", "-wal", "-shm"}) fs::remove(catalogue.string() + suffix);

    auto opened = db::Db::open(catalogue);
    check(opened.has_value(), "cannot open the catalogue");
    db::Db& db = *opened;
    // One folder row for the whole tree; its rowid is the folder id that every scan below is
    // given.
    auto folder = db.write([&](db::Connection& c) -> Result<std::int64_t> {
        auto s = c.prepare("INSERT INTO folders (path, added_at) VALUES (?1, 0)");
        if (!s) return fail(s.error());
        s->bind_text(1, tree.string());
        if (auto ran = s->run(); !ran) return fail(ran.error());
        return c.last_insert_rowid();
    });
    check(folder.has_value(), "cannot add the folder");

    // Warm the page cache so that every contender reads the tree from memory.
    check(std::system(fmt::format("find '{}' -type f -printf '%s %T@\\n' > /dev/null", tree.string()).c_str()) == 0,
          "find failed");

    // The contenders take turns, so that a change in the machine's load hits them alike; each
    // figure is the median of its rounds. exiftool is slow enough that one round of it shows it.
    constexpr int kRounds = 5;
    std::vector<double> first_times, rescan_times, find_times;
    double exiftool_s = 0;
    for (int round = 0; round < kRounds; ++round) {
        // Emptying media while keeping the folder row makes each round's first scan add every file
        // again.
        check(db.write([](db::Connection& c) { return c.exec("DELETE FROM media"); }).has_value(), "cannot empty");
        first_times.push_back(seconds([&] {
            CountingObserver observer;
            auto counts = library::scan::scan_folder(db, *folder, tree.string(), observer, library::scan::list_directory, threads);
            // The check runs inside the timed block, so a scan that adds fewer files than the tree
            // holds stops the run instead of giving a time.
            check(counts && counts->added == static_cast<std::uint64_t>(files), "the first scan did not add every file");
        }));
        rescan_times.push_back(seconds([&] {
            CountingObserver observer;
            auto counts = library::scan::scan_folder(db, *folder, tree.string(), observer, library::scan::list_directory, threads);
            // Nothing changes between the two scans, so every file must be counted as unchanged.
            check(counts && counts->unchanged == static_cast<std::uint64_t>(files), "the rescan found changes");
        }));
        find_times.push_back(seconds([&] {
            check(std::system(fmt::format("find '{}' -type f -printf '%s %T@\\n' > /dev/null", tree.string()).c_str()) == 0,
                  "find failed");
        }));
        // With five rounds this is round 2, the middle one.
        if (round == kRounds / 2) {
            exiftool_s = seconds([&] {
                // exiftool exits non-zero when a file gives a warning; only its running matters here.
                std::system(fmt::format("exiftool -fast2 -n -json -r '{}' > /dev/null 2>&1", tree.string()).c_str());
            });
        }
    }
    const double first_s = median(first_times);
    const double rescan_s = median(rescan_times);
    const double find_s = median(find_times);

    // Rates are files per second; for example, 20,000 files in 0.5 s give 40,000 files/s.
    const double first_fps = files / first_s;
    const double rescan_fps = files / rescan_s;
    const double find_fps = files / find_s;
    const double exiftool_fps = files / exiftool_s;
    fmt::print("tree: {} ({} files), scanned on {} threads\n", tree.string(), files, threads);
    fmt::print("median of {} rounds taken in turns (exiftool: one round)\n", kRounds);
    fmt::print("first scan       {:9.3f} s  {:10.0f} files/s\n", first_s, first_fps);
    fmt::print("rescan           {:9.3f} s  {:10.0f} files/s\n", rescan_s, rescan_fps);
    fmt::print("find -printf     {:9.3f} s  {:10.0f} files/s\n", find_s, find_fps);
    fmt::print("exiftool -fast2  {:9.3f} s  {:10.0f} files/s\n", exiftool_s, exiftool_fps);
    // Repeats the figures as key=value pairs; rescan_vs_find of 0.50 means the rescan handles half
    // as many files per second as find.
    fmt::print(
        "result: files={} threads={} first_fps={:.0f} rescan_fps={:.0f} find_fps={:.0f} exiftool_fps={:.0f} rescan_vs_find={:.2f} "
        "first_vs_exiftool={:.1f} catalogue={}\n",
        files, threads, first_fps, rescan_fps, find_fps, exiftool_fps, rescan_fps / find_fps, first_fps / exiftool_fps,
        catalogue.string());
    return 0;
}
