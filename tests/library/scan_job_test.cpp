/*
 * Runs whole Scan jobs through a headless app with a real database and job registry, then reads
 * back the outcome, the jobs-changed progress events, the library-changed notices and the scan
 * job's log lines. The registry's clock is a counter: each reading returns `step` times the
 * reading's number, and `at_tick` lets a test act at a chosen reading. This makes throttling and
 * cancellation land at the same point in every run, whatever the real timing. scan() starts a job
 * and waits until the registry reports nothing running.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "db/db.hpp"
#include "i18n/locale.hpp"
#include "jobs/registry.hpp"
#include "library/folders.hpp"
#include "library/media_files.hpp"
#include "library/scan_job.hpp"
#include "support/headless_events.hpp"
#include "support/log_capture.hpp"
#include "support/temp_dir.hpp"

namespace quorvane_lib::library {
namespace {

namespace fs = std::filesystem;
using testing::png_bytes;
using testing::write_file;

// An application with a catalogue and a job registry whose clock moves by `step` at each
// reading; a test can act at a given reading.
class ScanJobTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Locale and captured log are reset for each test, so info_lines sees only this test's
        // lines.
        i18n::set_current(i18n::Locale::En);
        quorvane_test::log_capture().clear();
        auto opened = db::Db::open(data / "library.sqlite3");
        ASSERT_TRUE(opened);
        // Db and Jobs are registered as app state; db() and registry() look them up by type.
        ASSERT_TRUE(app().manage(std::make_shared<db::Db>(std::move(*opened))));
        ASSERT_TRUE(app().manage(std::make_shared<jobs::Jobs>(jobs::JobsHooks{
            jobs::JobsHooks::system().spawn, [this] {
                // The atomic increment gives each reading its own number even when the job thread
                // reads the clock. at_tick runs before the time is returned, so an action at tick
                // 60 happens before the job sees that reading.
                const auto tick = ticks++;
                if (at_tick) at_tick(tick);
                // With a 150 ms step, reading 3 returns 450 ms after the clock's zero.
                return std::chrono::steady_clock::time_point{} + step * tick;
            }})));
        // The canonical root makes the folder paths, and the progress `current` strings built from
        // root, match the paths the scan reports.
        root = fs::canonical(tree.path());
    }

    const framework::AppHandle& app() { return page.app(); }
    jobs::Jobs& registry() { return app().state<jobs::Jobs>(); }
    db::Db& db() { return app().state<db::Db>(); }

    // File i goes into subdirectory d(i % subdirs). For example, with 150 files and subdirs 3, d0
    // gets files 0, 3, 6 and so on. create_directories makes the folder exist even when files is
    // 0.
    void add_folder(const std::string& name, int files, int subdirs = 1) {
        for (int i = 0; i < files; ++i)
            write_file(root / name / ("d" + std::to_string(i % subdirs)) / (std::to_string(i) + ".png"), png_bytes(1, 1));
        fs::create_directories(root / name);
        auto added = db().write([&](db::Connection& c) { return folders::add(c, root / name); });
        ASSERT_TRUE(added) << added.error().message();
    }

    std::int64_t rows_under(const std::string& name) {
        auto counted = db().read([&](db::Connection& c) -> Result<std::int64_t> {
            auto s = c.prepare("SELECT COUNT(*) FROM media WHERE path LIKE ?1");
            if (!s) return fail(s.error());
            // The trailing "/%" limits the match to rows below root/name. Unlike a bare prefix,
            // "a/%" does not also match a sibling such as "ab". A failed query gives -1.
            s->bind_text(1, (root / name).string() + "/%");
            s->step();
            return s->column_int(0);
        });
        return counted.value_or(-1);
    }

    // Runs one Scan to its end and answers its outcome.
    jobs::JobOutcome scan() {
        EXPECT_TRUE(scan_job::start_scan(app()));
        // Waits on the predicate that a job is still running, so the snapshot read next is taken
        // after the job ended.
        EXPECT_TRUE(page.wait_jobs_idle([&] { return registry().snapshot().running.has_value(); }));
        const auto status = registry().snapshot();
        EXPECT_FALSE(status.running);
        // With no last outcome, a default FailedOutcome is returned, so any comparison with a
        // ScanOutcome fails.
        return status.last.value_or(jobs::FailedOutcome{});
    }

    struct Progress {
        std::uint64_t processed;
        std::string current;
        friend bool operator==(const Progress&, const Progress&) = default;
    };
    // The progress the page was shown, and how many "library-changed" it heard.
    std::vector<Progress> progress() {
        std::vector<Progress> out;
        for (const auto& event : page.events()) {
            // Only events starting with "jobs-changed " (13 characters) are kept; the JSON payload
            // follows that prefix. Reports with no running job, or with processed at 0, are
            // skipped, so only per-file progress remains.
            if (event.rfind("jobs-changed ", 0) != 0) continue;
            const auto payload = nlohmann::json::parse(event.substr(13));
            const auto& running = payload["running"];
            if (running.is_null() || running["processed"] == 0) continue;
            out.push_back({running["processed"].get<std::uint64_t>(), running["current"].get<std::string>()});
        }
        return out;
    }
    std::size_t library_notices() {
        std::size_t n = 0;
        // Only an exact "library-changed null" event counts.
        for (const auto& event : page.events()) n += event == "library-changed null";
        return n;
    }
    std::vector<std::string> info_lines() {
        std::vector<std::string> out;
        for (const auto& line : quorvane_test::log_capture().lines("quorvane_lib::library::scan_job"))
            out.push_back(line.message);
        return out;
    }

    quorvane_test::HeadlessEvents page{{"jobs-changed", "library-changed"}};
    quorvane_test::TempDir data;
    quorvane_test::TempDir tree;
    fs::path root;
    std::atomic<std::int64_t> ticks{0};
    std::chrono::milliseconds step{150};
    std::function<void(std::int64_t)> at_tick;
};

TEST_F(ScanJobTest, NoFoldersGivesOneNoticeAndZeroCounts) {
    EXPECT_EQ(scan(), jobs::JobOutcome(jobs::ScanOutcome{0, 0, 0, false}));
    EXPECT_EQ(library_notices(), 1u);
    const auto lines = info_lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].rfind("扫描完成：新增 0，更新 0，移除 0，未变 0，用时 ", 0), 0u) << lines[0];
}

TEST_F(ScanJobTest, ProgressCountsOnAcrossFoldersInPathOrder) {
    add_folder("b", 100);
    add_folder("a", 300);
    EXPECT_EQ(scan(), jobs::JobOutcome(jobs::ScanOutcome{400, 0, 0, false}));
    std::vector<Progress> expected;
    // Folder "a" is scanned before "b" although "b" was added first. processed keeps counting
    // across folders from 1 to 400, and current names the folder being scanned.
    for (std::uint64_t i = 1; i <= 400; ++i) expected.push_back({i, (root / (i <= 300 ? "a" : "b")).string()});
    EXPECT_EQ(progress(), expected);  // the clock moves 150 ms per reading: every report is sent
    EXPECT_EQ(info_lines().back().rfind("扫描完成：新增 400，更新 0，移除 0，未变 0，用时 ", 0), 0u);

    // Nothing changed: a second scan counts every file as unchanged.
    quorvane_test::log_capture().clear();
    // The outcome does not carry an unchanged count, so the 400 unchanged files show up only in
    // the log line.
    EXPECT_EQ(scan(), jobs::JobOutcome(jobs::ScanOutcome{0, 0, 0, false}));
    EXPECT_EQ(info_lines().back().rfind("扫描完成：新增 0，更新 0，移除 0，未变 400，用时 ", 0), 0u);
}

TEST_F(ScanJobTest, CancelInTheFirstFolderSkipsTheRest) {
    add_folder("a", 150, 3);
    add_folder("b", 20);
    add_folder("c", 20);
    at_tick = [this](std::int64_t tick) {
        // Cancels at the registry clock's 60th reading, while the 150 files of "a" are still being
        // scanned.
        if (tick == 60) registry().cancel();
    };
    const auto outcome = scan();
    ASSERT_TRUE(std::holds_alternative<jobs::ScanOutcome>(outcome));
    const auto& counts = std::get<jobs::ScanOutcome>(outcome);
    EXPECT_TRUE(counts.cancelled);
    EXPECT_EQ(counts.removed, 0u);
    EXPECT_GT(rows_under("a"), 0);
    EXPECT_LT(rows_under("a"), 150);
    // What was counted was also saved. No rows were removed, and the later folders were never
    // reached.
    EXPECT_EQ(static_cast<std::uint64_t>(rows_under("a")), counts.added);
    EXPECT_EQ(rows_under("b"), 0);
    EXPECT_EQ(rows_under("c"), 0);
    EXPECT_EQ(info_lines().back().rfind("扫描已取消：", 0), 0u);
}

TEST_F(ScanJobTest, ProgressEventsRespectTheThrottle) {
    step = std::chrono::milliseconds(10);
    add_folder("a", 400);
    scan();
    // Each reading of the clock moves it 10 ms, so at most one progress event per 15 readings.
    const auto sent = progress().size();
    // Between two sent reports the clock must move 150 ms, which at a 10 ms step takes 15
    // readings; that gives the upper bound. The lower bound allows for one report fewer than one
    // per 15 of the 400 files.
    EXPECT_LE(sent, static_cast<std::size_t>(ticks.load() / 15 + 1));
    EXPECT_GE(sent, static_cast<std::size_t>(400 / 15 - 1));
}

TEST_F(ScanJobTest, LibraryChangedAtMostOnceASecondPerFolder) {
    step = std::chrono::milliseconds(0);  // the clock stands still
    add_folder("a", 450);
    add_folder("b", 450);
    // With the clock frozen the throttle never reopens after the first report.
    EXPECT_EQ(scan(), jobs::JobOutcome(jobs::ScanOutcome{900, 0, 0, false}));
    EXPECT_EQ(library_notices(), 3u);  // the first batch of each folder, then the end of the job
    EXPECT_EQ(progress().size(), 1u);  // only the job's first report
}

}  // namespace
}  // namespace quorvane_lib::library
