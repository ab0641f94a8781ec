// The duplicate search over a generated tree of media files (duplicate sets, same-size
// files that differ only in the middle, sizes up to the search's 100 MiB limit), beside
// jdupes and rmlint run on the same tree in the same warm cache; then twenty identical
// 50 MiB files against reading them once. Usage:
//   bench/duplicates [total size, e.g. 2G or 300M]   (default 2G)

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "db/db.hpp"
#include "framework/builder.hpp"
#include "framework/headless/app.hpp"
#include "jobs/registry.hpp"
#include "library/scan.hpp"
#include "maintenance/duplicates.hpp"

namespace {

using namespace quorvane_lib;
namespace fs = std::filesystem;
using Groups = std::set<std::vector<std::string>>;

// Both constants fit in a plain int before widening: 1 << 30 is the largest shift used here.
constexpr std::uint64_t kMiB = 1 << 20;
constexpr std::uint64_t kGiB = 1 << 30;
constexpr int kFolders = 40;
// Timed runs per contender; the median of 5 is the third fastest.
constexpr int kRuns = 5;

[[noreturn]] void die(const std::string& what) {
    fmt::print(stderr, "duplicates benchmark: {}\n", what);
    std::exit(1);
}

// strtod reads the number, and end points at what follows it, which must be empty or exactly K, M
// or G in either case. "2G" gives 2 × 2^30 = 2147483648 and "1.5M" gives 1572864. "300MB" is
// rejected because its unit matches nothing and is not empty.
std::uint64_t parse_size(const std::string& text) {
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    const std::string unit(end);
    double scale = 1;
    if (unit == "K" || unit == "k") scale = 1024;
    if (unit == "M" || unit == "m") scale = kMiB;
    if (unit == "G" || unit == "g") scale = kGiB;
    // !(value > 0) rejects zero, negative numbers, text with no number at all and NaN.
    if (!(value > 0) || (!unit.empty() && scale == 1)) die("size must look like 2G, 300M or a byte count");
    return static_cast<std::uint64_t>(value * scale);
}

// ---- the tree -------------------------------------------------------------------------

struct PlannedFile {
    std::string name;  // relative to the tree
    std::uint64_t size;
    std::uint64_t seed;                 // equal seeds and sizes give equal bytes...
    std::optional<std::uint64_t> flip;  // ...unless one byte is changed
};

struct Plan {
    std::vector<PlannedFile> files;
    // The sum of all planned sizes, added to by each call of add.
    std::uint64_t bytes = 0;
};

// A deterministic tree of about `budget` bytes and at least `count` files.
Plan make_plan(std::uint64_t budget, std::size_t count) {
    // A fixed seed makes the plan the same for the same budget, which the stamp check in
    // prepare_tree relies on to reuse an existing tree.
    std::mt19937_64 random(20261213);
    Plan plan;
    std::uint64_t next_seed = 1;
    std::size_t serial = 0;
    // Draws the exponent uniformly, so sizes spread evenly across orders of magnitude. Between 8
    // KiB and 1.5 MiB, the median is about sqrt(8192 × 1572864) ≈ 113,500 bytes.
    const auto log_uniform = [&](double low, double high) {
        std::uniform_real_distribution<double> exponent(std::log(low), std::log(high));
        return static_cast<std::uint64_t>(std::exp(exponent(random)));
    };
    const auto folder = [&] { return fmt::format("{:02}", random() % kFolders); };
    const auto add = [&](std::uint64_t size, std::uint64_t seed, std::optional<std::uint64_t> flip, const char* ext) {
        // Extensions starting with 'm' give "clip" names, all others "img", and the five-digit
        // serial is unique per file, so names never collide inside a folder: for example
        // "07/img_00042.jpg".
        plan.files.push_back({fmt::format("{}/{}_{:05}.{}", folder(), ext[0] == 'm' ? "clip" : "img", serial++, ext),
                              size, seed, flip});
        plan.bytes += size;
    };
    // An original, maybe with copies elsewhere and with a same-size twin differing in the middle.
    const auto add_original = [&](std::uint64_t size, const char* ext, int copy_one_in, int twin_one_in) {
        const std::uint64_t seed = next_seed++;
        add(size, seed, std::nullopt, ext);
        if (random() % copy_one_in == 0) {
            for (std::uint64_t i = 0, copies = 1 + random() % 3; i < copies; ++i) add(size, seed, std::nullopt, ext);
        }
        if (random() % twin_one_in == 0) add(size, seed, size / 2, ext);
    };
    const char* images[] = {"jpg", "png", "webp"};
    // Images stop at 97% of the file count or at the budget, whichever comes first: for a count of
    // 3200, at 3104 files.
    while (plan.files.size() < count * 97 / 100 && plan.bytes < budget) {
        add_original(log_uniform(8 * 1024, 1.5 * kMiB), images[random() % 3], 10, 20);
    }
    // Videos fill the rest; the largest sits exactly at the search's limit, copied once.
    const std::uint64_t largest = std::min<std::uint64_t>(100 * kMiB, std::max<std::uint64_t>(budget / 12, kMiB));
    // The identical pair of largest videos is added only when both fit in what remains of the
    // budget.
    if (plan.bytes + 2 * largest <= budget) {
        const std::uint64_t seed = next_seed++;
        add(largest, seed, std::nullopt, "mp4");
        add(largest, seed, std::nullopt, "mp4");
    }
    // The loop runs until the budget is reached, so the last original and its copies can take the
    // total past it.
    while (plan.bytes < budget) {
        add_original(log_uniform(static_cast<double>(largest) / 25, static_cast<double>(largest)), "mp4", 4, 6);
    }
    while (plan.files.size() < count) add_original(log_uniform(8 * 1024, 256 * 1024), "jpg", 10, 20);
    return plan;
}

// Advances state, which is passed by reference, and mixes it into one 64-bit word, so successive
// calls on the same state give a stream of words.
std::uint64_t split_mix(std::uint64_t& state) {
    std::uint64_t z = (state += 0x9e3779b97f4a7c15ull);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
    return z ^ (z >> 31);
}

// File content depends only on seed, size and flip, so files with equal seeds and sizes and no
// flip are byte-identical. Data is written in 1 MiB blocks from one continuing stream, and the
// last block is cut short: a 2.5 MiB file is written as 1, 1 and 0.5 MiB.
void write_file(const fs::path& path, const PlannedFile& file) {
    fs::create_directories(path.parent_path());
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) die("cannot create " + path.string());
    std::vector<std::uint64_t> block(kMiB / 8);
    std::uint64_t state = file.seed * 0x2545F4914F6CDD1Dull;
    for (std::uint64_t at = 0; at < file.size; at += kMiB) {
        for (auto& word : block) word = split_mix(state);
        const std::uint64_t length = std::min<std::uint64_t>(kMiB, file.size - at);
        auto* bytes = reinterpret_cast<unsigned char*>(block.data());
        // The changed byte is applied only in the block that holds its offset: with size 3 MiB and
        // flip 1.5 MiB, that is the block at 1 MiB, at index 0.5 MiB.
        if (file.flip && *file.flip >= at && *file.flip < at + length) bytes[*file.flip - at] ^= 0x5a;
        if (::write(fd, bytes, length) != static_cast<ssize_t>(length)) die("cannot write " + path.string());
    }
    ::close(fd);
}

// Makes the tree once per size; later runs reuse it.
fs::path prepare_tree(const fs::path& cache, const Plan& plan) {
    const fs::path tree = cache / "tree";
    const fs::path stamp = cache / "complete";
    // The stamp names the file count and the byte total, so a different plan forces the tree to be
    // generated again. The stamp is written only after every file, so a generation that stopped
    // part-way is redone from scratch.
    const std::string expected = fmt::format("v1 {} {}", plan.files.size(), plan.bytes);
    std::string found;
    if (std::ifstream in(stamp); in) std::getline(in, found);
    if (found == expected) return fs::canonical(tree);
    fmt::print("generating {} files, {:.2f} GiB in {}\n", plan.files.size(),
               static_cast<double>(plan.bytes) / kGiB, tree.string());
    // Removing the whole cache also clears its work folder and any catalogues left in it.
    fs::remove_all(cache);
    for (const auto& file : plan.files) write_file(tree / file.name, file);
    std::ofstream(stamp) << expected << "\n";
    return fs::canonical(tree);
}

// Reads every regular file to its end in 1 MiB reads and discards the data, which brings the tree
// into the page cache; it also serves as the baseline of reading every file once. A file that
// cannot be opened is skipped.
void read_everything(const fs::path& tree) {
    std::vector<char> buffer(kMiB);
    for (const auto& entry : fs::recursive_directory_iterator(tree)) {
        if (!entry.is_regular_file()) continue;
        const int fd = ::open(entry.path().c_str(), O_RDONLY | O_CLOEXEC);
        while (fd >= 0 && ::read(fd, buffer.data(), buffer.size()) > 0) {
        }
        if (fd >= 0) ::close(fd);
    }
}

// ---- the contenders ---------------------------------------------------------------------

struct NoProgress {
    void report(std::uint64_t, std::optional<std::uint64_t>, std::optional<std::string>) {}
    bool cancelled() const { return false; }
};

struct QuietObserver final : library::scan::ScanObserver {
    void on_file(std::uint64_t) override {}
    void on_batch_saved() override {}
    bool cancelled() override { return false; }
};

// Deletes the database and its -wal and -shm files so each catalogue starts empty, then registers
// the tree as folder 1, the id that scan passes to scan_folder.
db::Db open_catalogue(const fs::path& file, const fs::path& tree) {
    fs::remove(file);
    fs::remove(file.string() + "-wal");
    fs::remove(file.string() + "-shm");
    auto db = db::Db::open(file);
    if (!db) die(db.error().message());
    auto added = db->write([&](db::Connection& c) {
        return c.exec(fmt::format("INSERT INTO folders (id, path, added_at) VALUES (1, '{}', 0)", tree.string()));
    });
    if (!added) die(added.error().message());
    return std::move(*db);
}

void scan(db::Db& db, const fs::path& tree) {
    QuietObserver observer;
    if (auto counts = library::scan::scan_folder(db, 1, tree.string(), observer); !counts) die(counts.error().message());
}

// Turns each group into a sorted list of its kept path and its duplicates, held in a set.
// Comparisons with the other tools therefore ignore which file was kept and the order of the
// groups.
Groups find(db::Db& db) {
    NoProgress progress;
    auto outcome = maintenance::duplicates::find(db, progress);
    if (!outcome) die(outcome.error().message());
    Groups groups;
    for (const auto& group : outcome->groups) {
        std::vector<std::string> paths{group.keep.path};
        for (const auto& file : group.duplicates) paths.push_back(file.path);
        std::sort(paths.begin(), paths.end());
        groups.insert(std::move(paths));
    }
    return groups;
}

// Groups of paths separated by blank lines, as jdupes and rmlint's fdupes output write them.
Groups read_listing(const fs::path& file) {
    Groups groups;
    std::vector<std::string> group;
    std::ifstream in(file);
    std::string line;
    // Only groups of two or more paths are kept; each group is sorted like the ones from find, so
    // equal sets compare equal.
    const auto close = [&] {
        if (group.size() > 1) {
            std::sort(group.begin(), group.end());
            groups.insert(group);
        }
        group.clear();
    };
    while (std::getline(in, line)) {
        if (line.empty()) {
            close();
        } else {
            group.push_back(line);
        }
    }
    // The final call stores the last group when the listing does not end with a blank line.
    close();
    return groups;
}

void run_tool(const std::string& command) {
    // std::system returns the shell's wait status, so any non-zero value, a failed command
    // included, ends the benchmark.
    const int status = std::system(command.c_str());
    if (status != 0) die(fmt::format("`{}` failed with status {}", command, status));
}

double seconds(const std::function<void()>& work) {
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Takes its vector by value so it can sort a copy. For an even count it returns the upper of the
// two middle values; for 5 runs it returns index 2.
double median(std::vector<double> times) {
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

// Twenty identical 50 MiB files, the case where a class's first file used to be read again
// for every member: the search against reading every file once, and against jdupes.
struct IdenticalFiles {
    double find_s;
    double read_s;
    double jdupes_s;
};

// All twenty files share seed 7 and size 50 MiB, so they are byte-identical, one per folder from
// 00 to 19, in a cache of their own.
IdenticalFiles time_identical_files() {
    Plan plan;
    for (int i = 0; i < 20; ++i) plan.files.push_back({fmt::format("{:02}/same.mp4", i), 50 * kMiB, 7, std::nullopt});
    plan.bytes = 20 * 50 * kMiB;
    const fs::path cache = fs::absolute("bench/.cache/duplicates-identical");
    const fs::path tree = prepare_tree(cache, plan);
    read_everything(tree);
    db::Db db = open_catalogue(cache / "catalogue.sqlite3", tree);
    scan(db, tree);
    // Checks, before timing, that the search puts all twenty files in a single group.
    if (find(db).size() != 1) die("the identical files do not form one group");
    const std::string jdupes = fmt::format("jdupes -r -q '{}' > /dev/null", tree.string());
    std::vector<double> find_times, read_times, jdupes_times;
    // The search, a plain read of every file and jdupes take turns within each run.
    for (int run = 0; run < kRuns; ++run) {
        find_times.push_back(seconds([&] { find(db); }));
        read_times.push_back(seconds([&] { read_everything(tree); }));
        jdupes_times.push_back(seconds([&] { run_tool(jdupes); }));
    }
    return {median(find_times), median(read_times), median(jdupes_times)};
}

// ---- the payload of "jobs-changed" and "jobs_snapshot" after a large search ---------------

struct SnapshotCost {
    double cached_ms;   // the registry's snapshot text, the outcome written once when it changed
    double rebuilt_ms;  // the whole status copied and written again, as every event did before
};

// Builds a search outcome of the given number of two-file groups with unique ids (2i + 1 and 2i +
// 2), gives it to the registry, and times the registry's stored snapshot text against converting
// and serializing a full snapshot. Over 21 runs each, the median is the 11th value.
SnapshotCost snapshot_cost(std::size_t groups) {
    jobs::FindDuplicatesOutcome outcome;
    for (std::size_t i = 0; i < groups; ++i) {
        maintenance::duplicates::DuplicateGroup group;
        for (std::size_t copy = 0; copy < 2; ++copy) {
            maintenance::duplicates::DuplicateFile file;
            file.id = static_cast<std::int64_t>(2 * i + copy + 1);
            file.path = fmt::format("/home/someone/Pictures/{:02}/img_{:06}_{}.jpg", i % kFolders, i, copy);
            file.size = 100'000 + i;
            file.modified_at = 1'700'000'000'000 + static_cast<std::int64_t>(i);
            (copy == 0 ? group.keep : group.duplicates.emplace_back()) = std::move(file);
        }
        outcome.groups.push_back(std::move(group));
    }
    framework::Builder builder;
    auto app = framework::headless::build(builder);
    if (!app) die(app.error().message);
    jobs::Jobs registry;
    registry.finish(app->app, std::move(outcome));
    std::size_t bytes = 0;
    std::vector<double> cached, rebuilt;
    for (int run = 0; run < 21; ++run) {
        // The text sizes are summed so that an empty snapshot is caught after the loop.
        cached.push_back(seconds([&] { bytes += registry.snapshot_json().size(); }) * 1000);
        rebuilt.push_back(seconds([&] { bytes += jobs::to_json(registry.snapshot()).dump().size(); }) * 1000);
    }
    if (bytes == 0) die("empty snapshots");
    return {median(cached), median(rebuilt)};
}

}  // namespace

int main(int argc, char** argv) {
    const std::uint64_t budget = argc > 1 ? parse_size(argv[1]) : 2 * kGiB;
    // 3200 files per 2 GiB, scaled linearly, with at least 200: a budget of 300M gives 3200 × 300
    // / 2048 = 468.75, truncated to 468.
    const std::size_t count = std::max<std::size_t>(200, static_cast<std::size_t>(3200.0 * static_cast<double>(budget) / (2.0 * kGiB)));
    // The cache folder is named by the budget in bytes, so each size keeps its own tree and stamp.
    const fs::path cache = fs::absolute(fmt::format("bench/.cache/duplicates-{}", budget));
    const Plan plan = make_plan(budget, count);
    const fs::path tree = prepare_tree(cache, plan);
    const fs::path work = cache / "work";
    fs::create_directories(work);
    const std::string jdupes = fmt::format("jdupes -r -q '{}' > '{}'", tree.string(), (work / "jdupes.txt").string());
    const std::string rmlint = fmt::format("rmlint -T df --hidden -o fdupes:'{}' '{}' > /dev/null 2>&1",
                                           (work / "rmlint.txt").string(), tree.string());

    // Warm cache: every file read once, and each contender run once untimed.
    read_everything(tree);
    // This catalogue is scanned once and reused by the search-only timings; the scan-plus-search
    // timing builds a fresh catalogue on every run.
    db::Db scanned = open_catalogue(work / "scanned.sqlite3", tree);
    scan(scanned, tree);
    // The groups from this untimed run are the reference that the other tools' listings are
    // compared with.
    const Groups ours = find(scanned);
    run_tool(jdupes);
    run_tool(rmlint);

    // The contenders take turns, so that a change in the machine's load hits them alike.
    std::vector<double> find_times, scan_find_times, jdupes_times, rmlint_times;
    for (int run = 0; run < kRuns; ++run) {
        find_times.push_back(seconds([&] { find(scanned); }));
        scan_find_times.push_back(seconds([&] {
            // The timed work also includes deleting and creating the catalogue file.
            db::Db fresh = open_catalogue(work / "fresh.sqlite3", tree);
            scan(fresh, tree);
            find(fresh);
        }));
        jdupes_times.push_back(seconds([&] { run_tool(jdupes); }));
        rmlint_times.push_back(seconds([&] { run_tool(rmlint); }));
    }
    const double find_s = median(find_times);
    const double scan_find_s = median(scan_find_times);
    const double jdupes_s = median(jdupes_times);
    const double rmlint_s = median(rmlint_times);

    const IdenticalFiles identical = time_identical_files();

    // Each run rewrites the listings, so these are the ones left by the last timed runs.
    const Groups by_jdupes = read_listing(work / "jdupes.txt");
    const Groups by_rmlint = read_listing(work / "rmlint.txt");
    std::size_t copies = 0;
    // Every group keeps one file, so its surplus copies are its size minus one.
    for (const auto& group : ours) copies += group.size() - 1;

    fmt::print("tree: {} files, {:.2f} GiB; {} duplicate groups ({} surplus copies)\n", plan.files.size(),
               static_cast<double>(plan.bytes) / kGiB, ours.size(), copies);
    fmt::print("median of {} warm runs, taken in turns:\n", kRuns);
    fmt::print("  FindDuplicates alone      {:8.3f} s\n", find_s);
    fmt::print("  scan + FindDuplicates     {:8.3f} s   {:.2f}x jdupes\n", scan_find_s, scan_find_s / jdupes_s);
    fmt::print("  jdupes -r                 {:8.3f} s   {} groups\n", jdupes_s, by_jdupes.size());
    fmt::print("  rmlint -T df              {:8.3f} s   {} groups{}\n", rmlint_s, by_rmlint.size(),
               by_rmlint == ours ? "" : " (differ from ours)");
    fmt::print("20 identical 50 MiB files: FindDuplicates {:.3f} s, reading each once {:.3f} s ({:.2f}x), "
               "jdupes {:.3f} s ({:.2f}x)\n",
               identical.find_s, identical.read_s, identical.find_s / identical.read_s, identical.jdupes_s,
               identical.find_s / identical.jdupes_s);
    const SnapshotCost snapshot = snapshot_cost(20'000);
    fmt::print("jobs snapshot, 20,000 groups: {:.3f} ms (rebuilt every time: {:.3f} ms)\n", snapshot.cached_ms,
               snapshot.rebuilt_ms);
    // groups_equal compares only with jdupes; the comparison with rmlint is shown in the line
    // printed above.
    fmt::print("result: files={} bytes={} find_s={:.3f} scan_find_s={:.3f} jdupes_s={:.3f} rmlint_s={:.3f} "
               "ratio_vs_jdupes={:.2f} groups_equal={} identical_find_s={:.3f} identical_read_s={:.3f} "
               "identical_jdupes_s={:.3f} snapshot_ms={:.3f} snapshot_rebuilt_ms={:.3f}\n",
               plan.files.size(), plan.bytes, find_s, scan_find_s, jdupes_s, rmlint_s, scan_find_s / jdupes_s,
               ours == by_jdupes ? "true" : "false", identical.find_s, identical.read_s, identical.jdupes_s,
               snapshot.cached_ms, snapshot.rebuilt_ms);
    return 0;
}
