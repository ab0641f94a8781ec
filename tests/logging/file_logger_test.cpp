/*
 * Exercises the file logger and its two formatting helpers against real files in temporary
 * folders. Every logger is opened through open_logger with a fixed clock, so line_of can rebuild
 * the exact text each record should produce and tests compare whole files byte for byte. The cases
 * cover the level-and-target filter, the open flags and file mode, size-based rotation into a
 * single older file, recovery after a failed rename or reopen, open errors, and whole lines under
 * concurrent writers.
 */
#include "logging/file_logger.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>
#include "support/temp_dir.hpp"

namespace quorvane_lib::logging {
namespace {

namespace fs = std::filesystem;
using quorvane_test::read_whole;
using quorvane_test::TempDir;
using std::chrono::system_clock;
using namespace std::chrono_literals;

// Target the logger treats as its own, so records from it pass at Info, as the filter test below
// shows for every quorvane_lib:: target.
constexpr std::string_view kOwn = "quorvane_lib::test";

// Builds a time point from whole seconds plus a signed nanosecond offset, so at(0, -1) lies one
// nanosecond before the epoch; the cast to the clock's duration truncates if its tick is coarser
// than a nanosecond.
system_clock::time_point at(std::int64_t seconds, std::int64_t nanos = 0) {
    return system_clock::time_point(std::chrono::duration_cast<system_clock::duration>(
        std::chrono::seconds(seconds) + std::chrono::nanoseconds(nanos)));
}

// 2026-03-03T09:05:07.042Z for every line a test logger writes.
system_clock::time_point fixed_now() { return at(1'772'528'707, 42'000'000); }
constexpr std::string_view kFixedStamp = "2026-03-03T09:05:07.042Z";

// The live log and the single rotated file the logger keeps in a folder; rotation moves the first
// onto the second.
fs::path log_file(const TempDir& dir) { return dir / "quorvane.log"; }
fs::path old_file(const TempDir& dir) { return dir / "quorvane.old.log"; }

// Writes exactly size bytes of fill in 64 KiB chunks, so limit-sized files need no buffer of that
// size; a size of 0 still creates or truncates the file to empty.
void write_file(const fs::path& path, std::size_t size, char fill = 'a') {
    std::ofstream out(path, std::ios::binary);
    const std::string chunk(64 * 1024, fill);
    for (std::size_t left = size; left > 0;) {
        const std::size_t n = std::min(left, chunk.size());
        out.write(chunk.data(), static_cast<std::streamsize>(n));
        left -= n;
    }
}

// Opens with the given rotation limit and the fixed clock, and throws the error's message so a
// failed open stops the test instead of handing back an empty result.
std::unique_ptr<FileLogger> open_logger(const fs::path& dir, std::uint64_t limit = FileLogger::kLimit) {
    auto opened = FileLogger::open(dir, limit, &fixed_now);
    if (!opened) throw std::runtime_error(opened.error().message());
    return std::move(*opened);
}

// Expected text of one record, formatted at the same fixed time the test loggers use, which is
// what makes exact comparisons of file contents possible.
std::string line_of(std::string_view message, Level level = Level::Info, std::string_view target = kOwn) {
    return format_line(fixed_now(), Record{level, target, message});
}

// Every time before the epoch clamps to the epoch, and sub-millisecond parts are dropped rather
// than rounded, so 999'999'999 ns prints as .999. Both Gregorian leap rules are checked: a
// 400-year year has 29 February, a century year goes straight from 28 February to 1 March.
TEST(Timestamp, FormatsUtcWithMillisecondsAndClampsBeforeTheEpoch) {
    struct Case {
        const char* what;
        system_clock::time_point time;
        std::string_view expected;
    } cases[] = {
        {"the epoch", at(0), "1970-01-01T00:00:00.000Z"},
        {"one nanosecond before the epoch", at(0, -1), "1970-01-01T00:00:00.000Z"},
        {"a year before the epoch", at(-365 * 86'400), "1970-01-01T00:00:00.000Z"},
        {"one millisecond", at(0, 1'000'000), "1970-01-01T00:00:00.001Z"},
        {"milliseconds are truncated", at(946'684'799, 999'999'999), "1999-12-31T23:59:59.999Z"},
        {"shape of the example", at(1'772'528'707, 42'000'000), "2026-03-03T09:05:07.042Z"},
        {"leap day of a 400-year leap year", at(951'868'799, 5'000'000), "2000-02-29T23:59:59.005Z"},
        {"day after that leap day", at(951'868'800), "2000-03-01T00:00:00.000Z"},
        {"a century year is no leap year", at(4'107'499'200), "2100-02-28T12:00:00.000Z"},
        {"and goes from 28 February to 1 March", at(4'107'542'400), "2100-03-01T00:00:00.000Z"},
        {"last second of a year", at(1'735'689'599, 500'000'000), "2024-12-31T23:59:59.500Z"},
        {"the clock's far end", at(9'223'372'036), "2262-04-11T23:47:16.000Z"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(make_timestamp(c.time).view(), c.expected) << c.what;
    }
}

// Level names are padded to five characters, so WARN and INFO get a trailing space; braces and
// non-ASCII text in the message pass through unchanged, so no formatting is applied to it.
TEST(LineFormat, PadsTheLevelToFiveAndKeepsTheMessageAsItIs) {
    struct Case {
        Level level;
        std::string_view expected;
    } cases[] = {
        {Level::Error, "2026-03-03T09:05:07.042Z ERROR quorvane_lib::db::migrations: 数据库 {} ok\n"},
        {Level::Warn, "2026-03-03T09:05:07.042Z WARN  quorvane_lib::db::migrations: 数据库 {} ok\n"},
        {Level::Info, "2026-03-03T09:05:07.042Z INFO  quorvane_lib::db::migrations: 数据库 {} ok\n"},
        {Level::Debug, "2026-03-03T09:05:07.042Z DEBUG quorvane_lib::db::migrations: 数据库 {} ok\n"},
        {Level::Trace, "2026-03-03T09:05:07.042Z TRACE quorvane_lib::db::migrations: 数据库 {} ok\n"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(format_line(fixed_now(), Record{c.level, "quorvane_lib::db::migrations", "数据库 {} ok"}), c.expected);
    }
}

// Info and above pass for the target quorvane_lib itself or anything starting with quorvane_lib::,
// while every other target needs Warn or above. Near misses, such as a single colon, a longer
// name, different case or an empty target, count as foreign.
TEST(FileLogger, WritesOwnTargetsFromInfoAndOthersFromWarn) {
    struct Case {
        Level level;
        std::string_view target;
        bool written;
    } cases[] = {
        {Level::Info, "quorvane_lib", true},
        {Level::Info, "quorvane_lib::db::migrations", true},
        {Level::Warn, "quorvane_lib::db", true},
        {Level::Error, "quorvane_lib::db", true},
        {Level::Debug, "quorvane_lib::db", false},
        {Level::Trace, "quorvane_lib", false},
        {Level::Info, "quorvane_libx", false},
        {Level::Warn, "quorvane_libx", true},
        {Level::Info, "quorvane_lib:db", false},
        {Level::Info, "quorvane_lib_extra::db", false},
        {Level::Info, "Quorvane_lib::db", false},
        {Level::Info, "quorvane", false},
        {Level::Info, "", false},
        {Level::Info, "sqlite", false},
        {Level::Warn, "sqlite", true},
        {Level::Error, "sqlite", true},
        {Level::Debug, "sqlite", false},
    };
    TempDir dir;
    auto logger = open_logger(dir.path());
    std::string expected;
    int index = 0;
    for (const Case& c : cases) {
        const std::string message = "case " + std::to_string(index++);
        // enabled must agree case by case with what log really writes, checked against the
        // expected file built alongside.
        EXPECT_EQ(logger->enabled(c.level, c.target), c.written) << message << " " << c.target;
        logger->log(Record{c.level, c.target, message});
        if (c.written) expected += line_of(message, c.level, c.target);
    }
    EXPECT_EQ(read_whole(log_file(dir)), expected);
}

// An existing file is appended to rather than truncated, the descriptor carries FD_CLOEXEC, and a
// newly created file gets mode 0644.
TEST(FileLogger, OpensForAppendingCloseOnExecWithTheUsualMode) {
    TempDir dir;
    write_file(log_file(dir), 10, 'z');
    // The umask is pinned to 022 around the open so the mode checked below does not depend on the
    // test process's own mask.
    const mode_t mask = ::umask(022);
    auto logger = open_logger(dir.path());
    ::umask(mask);
    logger->log(Record{Level::Info, kOwn, "after"});
    EXPECT_EQ(read_whole(log_file(dir)), std::string(10, 'z') + line_of("after"));

    int found = 0;
    // Scans this process's descriptors for links to the log file; finding exactly one shows the
    // logger keeps a single descriptor on it.
    for (const auto& entry : fs::directory_iterator("/proc/self/fd")) {
        std::error_code ec;
        if (fs::read_symlink(entry.path(), ec) != log_file(dir)) continue;
        const int fd = std::stoi(entry.path().filename().string());
        EXPECT_TRUE(::fcntl(fd, F_GETFD) & FD_CLOEXEC);
        ++found;
    }
    EXPECT_EQ(found, 1);

    TempDir fresh;
    const mode_t before = ::umask(022);
    auto created = open_logger(fresh.path());
    ::umask(before);
    struct stat info {};
    ASSERT_EQ(::stat(log_file(fresh).c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0644u);
}

// Rotation at open happens when the existing size is at or above the limit, moving the file whole
// to the old name and leaving an empty live file; one byte below the limit keeps the file as it
// is.
TEST(FileLogger, RotatesAnExactlyFullFileWhenOpening) {
    struct Case {
        std::uint64_t existing;
        bool rotated;
    } cases[] = {{FileLogger::kLimit, true}, {FileLogger::kLimit + 1, true}, {FileLogger::kLimit - 1, false}};
    for (const Case& c : cases) {
        TempDir dir;
        write_file(log_file(dir), c.existing);
        auto logger = open_logger(dir.path());
        if (c.rotated) {
            EXPECT_EQ(fs::file_size(old_file(dir)), c.existing);
            EXPECT_EQ(fs::file_size(log_file(dir)), 0u);
        } else {
            EXPECT_FALSE(fs::exists(old_file(dir)));
            EXPECT_EQ(fs::file_size(log_file(dir)), c.existing);
        }
    }
}

// The preexisting size is the limit minus one line, so that line lands the file exactly on the
// limit; rotation waits for the next write instead of following the write that fills it.
TEST(FileLogger, FillsToExactlyTheLimitThenRotatesBeforeTheNextLine) {
    TempDir dir;
    const std::string line = line_of("ten bytes.");
    write_file(log_file(dir), FileLogger::kLimit - line.size());
    auto logger = open_logger(dir.path());
    logger->log(Record{Level::Info, kOwn, "ten bytes."});
    EXPECT_EQ(fs::file_size(log_file(dir)), FileLogger::kLimit);
    EXPECT_FALSE(fs::exists(old_file(dir)));

    // Even an empty message rotates, since its line still carries a stamp, level, target and
    // newline.
    logger->log(Record{Level::Info, kOwn, ""});
    EXPECT_EQ(fs::file_size(old_file(dir)), FileLogger::kLimit);
    EXPECT_TRUE(read_whole(old_file(dir)).ends_with(line));
    EXPECT_EQ(read_whole(log_file(dir)), line_of(""));
}

// Lines are never split: a line larger than the whole limit goes whole into an empty file without
// rotating first.
TEST(FileLogger, WritesALineLongerThanTheLimitWholeIntoAnEmptyFile) {
    TempDir dir;
    auto logger = open_logger(dir.path());
    const std::string huge(FileLogger::kLimit + 100, 'h');
    logger->log(Record{Level::Info, kOwn, huge});
    EXPECT_EQ(read_whole(log_file(dir)), line_of(huge));
    EXPECT_FALSE(fs::exists(old_file(dir)));

    // The next line, however short, starts a new file; a second huge one follows it there
    // only after another rotation, again whole.
    logger->log(Record{Level::Info, kOwn, "short"});
    EXPECT_EQ(read_whole(old_file(dir)), line_of(huge));
    EXPECT_EQ(read_whole(log_file(dir)), line_of("short"));
    logger->log(Record{Level::Info, kOwn, huge});
    EXPECT_EQ(read_whole(old_file(dir)), line_of("short"));
    EXPECT_EQ(read_whole(log_file(dir)), line_of(huge));
}

// While the rename to the old name fails, each line is dropped rather than written past the limit,
// and each later line tries the rotation again.
TEST(FileLogger, DropsLinesWhileTheRenameFailsAndCarriesOnOnceItWorks) {
    TempDir dir;
    // The limit is two 'first' lines; 'second' is one byte longer than 'first', so together they
    // reach the limit plus one and 'second' forces a rotation.
    const std::uint64_t limit = 2 * line_of("first").size();
    auto logger = open_logger(dir.path(), limit);
    logger->log(Record{Level::Info, kOwn, "first"});
    logger->log(Record{Level::Info, kOwn, "second"});  // past the limit: rotation first
    const std::string rotated = read_whole(old_file(dir));
    ASSERT_EQ(rotated, line_of("first"));

    // A non-empty folder named like the old log cannot be replaced by a rename.
    fs::remove(old_file(dir));
    fs::create_directory(old_file(dir));
    write_file(old_file(dir) / "keep", 1);
    logger->log(Record{Level::Info, kOwn, "dropped one"});
    logger->log(Record{Level::Info, kOwn, "dropped two"});
    // Neither dropped line reached the live file, which still holds only 'second'.
    EXPECT_EQ(read_whole(log_file(dir)), line_of("second"));

    fs::remove_all(old_file(dir));
    logger->log(Record{Level::Info, kOwn, "third"});
    // With the folder gone the retried rotation works, and neither dropped line reappears
    // anywhere.
    EXPECT_EQ(read_whole(old_file(dir)), line_of("second"));
    EXPECT_EQ(read_whole(log_file(dir)), line_of("third"));
}

// Rename done, reopen failed: "quorvane.log" no longer exists, so the next rotation's rename
// fails with "not found". That must count as done, or logging would stop for good.
TEST(FileLogger, RecoversWhenARotationRenamedTheFileButCouldNotReopenIt) {
    TempDir dir;
    // The limit is one byte above a 'first' line, so the longer 'second' line needs a rotation.
    const std::uint64_t limit = line_of("first").size() + 1;
    auto logger = open_logger(dir.path(), limit);
    logger->log(Record{Level::Info, kOwn, "first"});

    // Lower the descriptor limit to the lowest free descriptor, so any open fails.
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
    // dup(0) returns the lowest free descriptor number; after closing it, that number becomes the
    // soft limit, so no new descriptor can be allocated.
    const int lowest_free = ::dup(0);
    ASSERT_GE(lowest_free, 0);
    ::close(lowest_free);
    rlimit tight = saved;
    tight.rlim_cur = static_cast<rlim_t>(lowest_free);
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &tight), 0);
    // This rotation renames the file but cannot open a new one, so 'second' is lost and no live
    // file remains.
    logger->log(Record{Level::Info, kOwn, "second"});
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &saved), 0);

    EXPECT_FALSE(fs::exists(log_file(dir)));
    EXPECT_EQ(read_whole(old_file(dir)), line_of("first"));

    logger->log(Record{Level::Info, kOwn, "third"});
    EXPECT_EQ(read_whole(log_file(dir)), line_of("third"));
    EXPECT_EQ(read_whole(old_file(dir)), line_of("first"));
    // From here rotation runs normally again: 'fourth' pushes 'third' to the old name.
    logger->log(Record{Level::Info, kOwn, "fourth"});
    EXPECT_EQ(read_whole(old_file(dir)), line_of("third"));
    EXPECT_EQ(read_whole(log_file(dir)), line_of("fourth"));
}

// Each unusable folder makes open report an Io error whose message begins with the current
// language's I/O prefix.
TEST(FileLogger, FailsToOpenWithAnIoErrorInTheCurrentLanguage) {
    TempDir dir;
    write_file(dir.path() / "file", 1);
    struct Case {
        const char* what;
        fs::path directory;
    } cases[] = {
        {"missing folder", dir.path() / "missing"},
        {"a plain file as the folder", dir.path() / "file"},
        {"the log name taken by a folder", dir.path() / "taken"},
    };
    // A folder at the log file's own path leaves the parent usable but the file impossible to
    // open.
    fs::create_directories(dir.path() / "taken" / "quorvane.log");
    for (const Case& c : cases) {
        auto opened = FileLogger::open(c.directory);
        ASSERT_FALSE(opened) << c.what;
        EXPECT_EQ(opened.error().code(), AppErrorCode::Io) << c.what;
        EXPECT_TRUE(opened.error().message().starts_with("文件读写失败：")) << opened.error().message();
    }
}

// Eight threads write 3000 lines each under a 16 KiB limit, so rotations keep happening while
// other threads are writing.
TEST(FileLogger, ConcurrentWritersAcrossManyRotationsNeverTearALine) {
    TempDir dir;
    constexpr std::uint64_t kSmallLimit = 16 * 1024;
    auto logger = open_logger(dir.path(), kSmallLimit);
    constexpr int kThreads = 8;
    constexpr int kLines = 3000;
    std::vector<std::thread> writers;
    for (int t = 0; t < kThreads; ++t) {
        writers.emplace_back([&logger, t] {
            for (int n = 0; n < kLines; ++n) {
                // Widths run from 0 to 399, so line lengths vary and rotations fall at different
                // points in each thread's sequence.
                const int width = (n * 37 + t * 11) % 400;
                logger->log(Record{Level::Info, kOwn,
                                   fmt::format("t{} n{} {}|{}", t, n, std::string(width, 'x'), width)});
            }
        });
    }
    for (auto& writer : writers) writer.join();

    // Each surviving line must match this shape, its count of x must equal the trailing number,
    // and each thread's n must rise; a torn, interleaved or reordered line breaks one of these.
    const std::regex shape(R"(2026-03-03T09:05:07\.042Z INFO  quorvane_lib::test: t(\d+) n(\d+) (x*)\|(\d+))");
    std::vector<int> last(kThreads, -1);
    int lines = 0;
    for (const fs::path& file : {old_file(dir), log_file(dir)}) {
        const std::string text = read_whole(file);
        // Neither surviving file may exceed the limit, and each must end on a newline, so no line
        // is cut at a rotation.
        EXPECT_LE(text.size(), kSmallLimit);
        ASSERT_TRUE(text.empty() || text.back() == '\n');
        std::istringstream in(text);
        for (std::string line; std::getline(in, line);) {
            std::smatch m;
            ASSERT_TRUE(std::regex_match(line, m, shape)) << line;
            const int t = std::stoi(m[1]);
            const int n = std::stoi(m[2]);
            EXPECT_EQ(m[3].length(), std::stoi(m[4])) << line;
            EXPECT_GT(n, last[t]) << line;
            last[t] = n;
            ++lines;
        }
    }
    // Only the last two files survive, so earlier lines are gone; what is left must be whole.
    EXPECT_GT(lines, 0);
}

}  // namespace
}  // namespace quorvane_lib::logging
