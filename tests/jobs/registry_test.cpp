/*
 * Tests the job registry (Jobs) through ManualHooks, so a spawned job body runs only when a test
 * calls run_next or drain, and the clock is whatever the test sets. A table of transitions checks
 * start, cancel, cancel_scan and clear_last from three states: idle, a Scan running, and a
 * FindDuplicates running with a Scan queued behind it. Other tests cover the "jobs-changed" events
 * and their JSON, thread names, failing and throwing job bodies, a failed thread start, progress
 * throttling on the hooks' clock, and, with real threads, that progress counts reach the page in
 * order.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>

#include "i18n/locale.hpp"
#include "jobs/fake_app.hpp"
#include "support/headless_events.hpp"
#include "jobs/registry.hpp"

namespace quorvane_lib::jobs {
namespace {

using testing::ManualHooks;

constexpr JobKind kAllKinds[] = {JobKind::Scan, JobKind::RepairExtensions, JobKind::FindDuplicates,
                                 JobKind::MoveDuplicates};

// Builds an all-zero outcome of the given kind with the cancelled flag as asked, so a fake job
// ends with the shape its kind produces; the return after the switch covers a value outside the
// enumerators.
JobOutcome outcome_for(JobKind kind, bool cancelled) {
    switch (kind) {
        case JobKind::Scan: return ScanOutcome{0, 0, 0, cancelled};
        case JobKind::RepairExtensions: return RepairExtensionsOutcome{0, 0, cancelled};
        case JobKind::FindDuplicates: return FindDuplicatesOutcome{{}, cancelled};
        case JobKind::MoveDuplicates: return MoveDuplicatesOutcome{0, 0, cancelled};
    }
    return FailedOutcome{};
}

class RegistryTest : public ::testing::Test {
protected:
    // The error texts compared below are English, so every test pins the locale first.
    void SetUp() override { i18n::set_current(i18n::Locale::En); }

    // A job that notes its tag and whether it was asked to stop when it ran.
    JobFn job(std::string tag, JobKind kind) {
        // The body appends "tag:0", or "tag:1" when the context reports cancellation, to ran,
        // comma-separated; two runs of "a" and "b" give "a:0,b:0", so ran records both the order
        // and the cancel state of every body that ran.
        return [this, tag, kind](JobContext& context) -> Result<JobOutcome> {
            ran += (ran.empty() ? "" : ",") + tag + ":" + (context.cancelled() ? "1" : "0");
            return outcome_for(kind, context.cancelled());
        };
    }

    // Loops rather than running once, because a finishing job can spawn the job queued behind it.
    void drain() {
        while (!manual.spawned.empty()) manual.run_next();
    }

    ManualHooks manual;
    quorvane_test::HeadlessEvents events{{"jobs-changed"}};
    const framework::AppHandle& app = events.app();
    // Declared after manual and events, so jobs is built from hooks that point at an existing
    // manual and is destroyed before manual, which its hooks capture by reference.
    Jobs jobs{manual.hooks()};
    std::string ran;
};

enum class Initial { Idle, RunningScan, RunningFindWithQueuedScan };
enum class Action { Start, Cancel, CancelScan, ClearLast };

// running_after is the kind still running after the action, last_kept whether the earlier outcome
// survives it, events the number of "jobs-changed" events the action alone sends, and error the
// code start must fail with.
struct TransitionCase {
    const char* name;
    Initial initial;
    Action action;
    JobKind start_kind;  // for Action::Start
    std::optional<JobKind> running_after;
    bool last_kept;
    std::size_t events;
    std::optional<AppErrorCode> error;
    const char* ran_after;  // what runs when every job is let finish, in order
};

// From a running Scan, a new Scan queues ("first:0,new:0") while any other kind gets Busy; behind
// a running FindDuplicates, a new Scan replaces the queued one, so "queued" never runs. Cancel
// stops the running job and drops the queue, cancel_scan leaves a non-Scan job alone, and
// clear_last sends one event even when idle.
const TransitionCase kTransitions[] = {
    {"idle_start_scan", Initial::Idle, Action::Start, JobKind::Scan, JobKind::Scan, true, 1, {}, "new:0"},
    {"idle_start_repair", Initial::Idle, Action::Start, JobKind::RepairExtensions, JobKind::RepairExtensions, true,
     1, {}, "new:0"},
    {"idle_start_find", Initial::Idle, Action::Start, JobKind::FindDuplicates, JobKind::FindDuplicates, true, 1, {},
     "new:0"},
    {"idle_start_move", Initial::Idle, Action::Start, JobKind::MoveDuplicates, JobKind::MoveDuplicates, true, 1, {},
     "new:0"},
    {"idle_cancel", Initial::Idle, Action::Cancel, JobKind::Scan, {}, true, 0, {}, ""},
    {"idle_cancel_scan", Initial::Idle, Action::CancelScan, JobKind::Scan, {}, true, 0, {}, ""},
    {"idle_clear_last", Initial::Idle, Action::ClearLast, JobKind::Scan, {}, false, 1, {}, ""},

    {"scan_start_scan_queues", Initial::RunningScan, Action::Start, JobKind::Scan, JobKind::Scan, true, 0, {},
     "first:0,new:0"},
    {"scan_start_repair_busy", Initial::RunningScan, Action::Start, JobKind::RepairExtensions, JobKind::Scan, true,
     0, AppErrorCode::Busy, "first:0"},
    {"scan_start_find_busy", Initial::RunningScan, Action::Start, JobKind::FindDuplicates, JobKind::Scan, true, 0,
     AppErrorCode::Busy, "first:0"},
    {"scan_start_move_busy", Initial::RunningScan, Action::Start, JobKind::MoveDuplicates, JobKind::Scan, true, 0,
     AppErrorCode::Busy, "first:0"},
    {"scan_cancel", Initial::RunningScan, Action::Cancel, JobKind::Scan, JobKind::Scan, true, 0, {}, "first:1"},
    {"scan_cancel_scan", Initial::RunningScan, Action::CancelScan, JobKind::Scan, JobKind::Scan, true, 0, {},
     "first:1"},
    {"scan_clear_last", Initial::RunningScan, Action::ClearLast, JobKind::Scan, JobKind::Scan, false, 1, {},
     "first:0"},

    {"find_start_scan_newest_wins", Initial::RunningFindWithQueuedScan, Action::Start, JobKind::Scan,
     JobKind::FindDuplicates, true, 0, {}, "first:0,new:0"},
    {"find_start_repair_busy_keeps_queue", Initial::RunningFindWithQueuedScan, Action::Start,
     JobKind::RepairExtensions, JobKind::FindDuplicates, true, 0, AppErrorCode::Busy, "first:0,queued:0"},
    {"find_start_move_busy", Initial::RunningFindWithQueuedScan, Action::Start, JobKind::MoveDuplicates,
     JobKind::FindDuplicates, true, 0, AppErrorCode::Busy, "first:0,queued:0"},
    {"find_cancel_drops_queue", Initial::RunningFindWithQueuedScan, Action::Cancel, JobKind::Scan,
     JobKind::FindDuplicates, true, 0, {}, "first:1"},
    {"find_cancel_scan_leaves_find_and_queue", Initial::RunningFindWithQueuedScan, Action::CancelScan, JobKind::Scan,
     JobKind::FindDuplicates, true, 0, {}, "first:0,queued:0"},
    {"find_clear_last", Initial::RunningFindWithQueuedScan, Action::ClearLast, JobKind::Scan,
     JobKind::FindDuplicates, false, 1, {}, "first:0,queued:0"},
};

TEST_F(RegistryTest, Transitions) {
    for (const auto& c : kTransitions) {
        SCOPED_TRACE(c.name);
        // Each case gets its own hooks, events and registry so nothing carries over between cases;
        // only ran and job come from the fixture.
        ManualHooks local_manual;
        quorvane_test::HeadlessEvents local_events{{"jobs-changed"}};
        const framework::AppHandle& local_app = local_events.app();
        Jobs registry(local_manual.hooks());
        ran.clear();

        // Every case starts with the outcome of an earlier job in "last".
        ASSERT_TRUE(registry.start(local_app, JobKind::RepairExtensions, job("earlier", JobKind::RepairExtensions)));
        // Runs the earlier job to its end, so its outcome sits in last and the registry is idle
        // before the case's own setup.
        local_manual.run_next();
        ran.clear();
        if (c.initial == Initial::RunningScan) {
            ASSERT_TRUE(registry.start(local_app, JobKind::Scan, job("first", JobKind::Scan)));
        } else if (c.initial == Initial::RunningFindWithQueuedScan) {
            ASSERT_TRUE(registry.start(local_app, JobKind::FindDuplicates, job("first", JobKind::FindDuplicates)));
            ASSERT_TRUE(registry.start(local_app, JobKind::Scan, job("queued", JobKind::Scan)));
        }
        // Drops the setup's events, so the count below covers only the action.
        local_events.clear();

        // Actions other than Start leave this default-constructed, and the checks below count on
        // that reading as success.
        Result<void> result;
        switch (c.action) {
            case Action::Start: result = registry.start(local_app, c.start_kind, job("new", c.start_kind)); break;
            case Action::Cancel: registry.cancel(); break;
            case Action::CancelScan: registry.cancel_scan(); break;
            case Action::ClearLast: registry.clear_last(local_app); break;
        }

        if (c.error) {
            ASSERT_FALSE(result);
            EXPECT_EQ(result.error().code(), *c.error);
            EXPECT_EQ(result.error().message(), "Another task is in progress. Try again when it finishes.");
        } else {
            EXPECT_TRUE(result);
        }
        const auto status = registry.snapshot();
        // Maps the running record to its kind so it compares directly with the expected optional.
        EXPECT_EQ(status.running ? std::optional(status.running->kind) : std::nullopt, c.running_after);
        EXPECT_EQ(status.last.has_value(), c.last_kept);
        EXPECT_EQ(local_events.events().size(), c.events);

        while (!local_manual.spawned.empty()) local_manual.run_next();
        EXPECT_EQ(ran, c.ran_after);
        EXPECT_FALSE(registry.snapshot().running);
    }
}

// The second Scan queues behind the first, so only one thread, named "job-Scan", exists until "a"
// ends.
TEST_F(RegistryTest, EventsOnStartEndAndDismissal) {
    ASSERT_TRUE(jobs.start(app, JobKind::Scan, job("a", JobKind::Scan)));
    ASSERT_TRUE(jobs.start(app, JobKind::Scan, job("b", JobKind::Scan)));
    ASSERT_EQ(manual.spawned.size(), 1u);
    EXPECT_EQ(manual.spawned.front().name, "job-Scan");
    drain();
    jobs.clear_last(app);
    jobs.clear_last(app);
    // Start of "a"; end of "a" with no job running; start of the queued "b"; end of "b"; then one
    // event for each clear_last, including the second, which finds last already empty.
    const std::vector<std::string> expected = {
        R"(jobs-changed {"running":{"kind":"scan","processed":0,"total":null,"current":null},"last":null})",
        R"(jobs-changed {"running":null,"last":{"kind":"scan","added":0,"updated":0,"removed":0,"cancelled":false}})",
        R"(jobs-changed {"running":{"kind":"scan","processed":0,"total":null,"current":null},"last":{"kind":"scan","added":0,"updated":0,"removed":0,"cancelled":false}})",
        R"(jobs-changed {"running":null,"last":{"kind":"scan","added":0,"updated":0,"removed":0,"cancelled":false}})",
        R"(jobs-changed {"running":null,"last":null})",
        R"(jobs-changed {"running":null,"last":null})",
    };
    EXPECT_EQ(events.events(), expected);
    EXPECT_EQ(ran, "a:0,b:0");
}

// For every outcome kind, the registry's own snapshot text must match an nlohmann dump of to_json
// that replaces invalid text bytes rather than throwing, both when the outcome is only in last and
// when it sits beside a running job's progress.
TEST_F(RegistryTest, SnapshotTextKeepsTheWireFormOfEveryOutcome) {
    using maintenance::duplicates::DuplicateFile;
    using maintenance::duplicates::DuplicateGroup;
    // Paths with raw bytes and zero or negative numbers check that the wire form keeps every field
    // as written.
    const FindDuplicatesOutcome found{{DuplicateGroup{DuplicateFile{"/p/a.jpg", 1, 10, 5},
                                                      {DuplicateFile{"/p/b\xff.jpg", 2, 10, 6}, DuplicateFile{"/q/c.jpg", 3, 10, 7}}},
                                       DuplicateGroup{DuplicateFile{"/p/d.png", 4, 0, -1}, {DuplicateFile{"/p/e.png", 5, 0, 0}}}},
                                      true};
    // The FailedOutcome message holds quotes, so escaping shows in the text.
    const JobOutcome outcomes[] = {ScanOutcome{1, 2, 3, false}, RepairExtensionsOutcome{4, 5, true}, found,
                                   MoveDuplicatesOutcome{6, 7, false}, FailedOutcome{JobKind::MoveDuplicates, "disk \"full\""}};
    const auto written = [&] {
        return to_json(jobs.snapshot()).dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
    };
    for (const auto& outcome : outcomes) {
        SCOPED_TRACE(to_json_text(outcome));
        jobs.finish(app, outcome);
        EXPECT_EQ(jobs.snapshot_json(), written());
        // The same outcome behind a running job's progress, and in the event the page receives.
        ASSERT_TRUE(jobs.start(app, JobKind::Scan, job("next", JobKind::Scan)));
        // A context made directly on the registry reports progress as the running job would,
        // without running its body.
        JobContext context(app, jobs, JobKind::Scan, std::make_shared<std::atomic<bool>>(false));
        context.report(3, 9, "/p/sub\xfe");
        EXPECT_EQ(jobs.snapshot_json(), written());
        EXPECT_EQ(events.events().back(), "jobs-changed " + written());
        // Draining and clearing leave the registry idle and the event list empty, so back() in the
        // next round is that round's event.
        drain();
        events.clear();
    }
    jobs.clear_last(app);
    EXPECT_EQ(jobs.snapshot_json(), R"({"running":null,"last":null})");
}

// Each name is "job-" plus the kind's name cut to 15 characters in all, the most a Linux thread
// name holds before its terminator: "job-" (4) plus "RepairExten" (11) makes 15.
TEST_F(RegistryTest, ThreadNamesFitLinuxLimit) {
    const std::pair<JobKind, const char*> cases[] = {{JobKind::Scan, "job-Scan"},
                                                     {JobKind::RepairExtensions, "job-RepairExten"},
                                                     {JobKind::FindDuplicates, "job-FindDuplica"},
                                                     {JobKind::MoveDuplicates, "job-MoveDuplica"}};
    for (const auto& [kind, name] : cases) EXPECT_EQ(thread_name(kind), name);
}

// Each body must end as a failed outcome for job "scan": a returned error keeps its own message, a
// std::exception gets a fixed prefix before what(), and any other thrown value gets the prefix
// before "unknown exception". The MoveDuplicates start afterwards shows the registry is free
// again.
TEST_F(RegistryTest, FailedAndThrowingJobsEndAsFailedAndFreeTheRegistry) {
    struct Case {
        const char* name;
        JobFn fn;
        const char* message;
    } cases[] = {
        {"error", [](JobContext&) -> Result<JobOutcome> { return fail(AppErrorCode::Database, "disk gone"); },
         "disk gone"},
        {"exception", [](JobContext&) -> Result<JobOutcome> { throw std::runtime_error("boom"); },
         "A background task stopped unexpectedly: boom"},
        {"non_standard_exception", [](JobContext&) -> Result<JobOutcome> { throw 7; },
         "A background task stopped unexpectedly: unknown exception"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Moves the body out of the case, which is why the loop does not take cases as const.
        ASSERT_TRUE(jobs.start(app, JobKind::Scan, std::move(c.fn)));
        drain();
        const auto status = jobs.snapshot();
        EXPECT_FALSE(status.running);
        ASSERT_TRUE(status.last);
        EXPECT_EQ(to_json(*status.last).dump(),
                  std::string(R"({"kind":"failed","job":"scan","message":")") + c.message + "\"}");
        // The registry takes the next job.
        ASSERT_TRUE(jobs.start(app, JobKind::MoveDuplicates, job("next", JobKind::MoveDuplicates)));
        drain();
    }
}

TEST_F(RegistryTest, ThreadStartFailureIsInternalAndLeavesIdle) {
    // Every spawn now fails with this text.
    manual.spawn_error = "Resource temporarily unavailable";
    const auto result = jobs.start(app, JobKind::FindDuplicates, job("never", JobKind::FindDuplicates));
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().code(), AppErrorCode::Internal);
    EXPECT_EQ(result.error().message(), "Couldn't start the background task: Resource temporarily unavailable");
    EXPECT_FALSE(jobs.snapshot().running);
    // Exactly two events are sent even though no body ever ran.
    EXPECT_EQ(events.events().size(), 2u);
    EXPECT_EQ(ran, "");
}

TEST_F(RegistryTest, ScanQueuedBehindAJobWhoseThreadFailsStillStarts) {
    // The Scan arrives between the running record and the failed thread start.
    bool fail_once = true;
    // On its first call the spawn hook starts a Scan while the RepairExtensions is recorded as
    // running, then fails; the Scan queues, and the registry must still spawn it after the
    // failure, this time into manual.spawned.
    Jobs registry(JobsHooks{[&](const std::string& name, std::function<void()> body) -> std::optional<std::string> {
                                if (fail_once) {
                                    fail_once = false;
                                    EXPECT_TRUE(registry.start(app, JobKind::Scan, job("queued", JobKind::Scan)));
                                    return "no threads";
                                }
                                manual.spawned.push_back({name, std::move(body)});
                                return std::nullopt;
                            },
                            [] { return std::chrono::steady_clock::time_point{}; }});
    EXPECT_FALSE(registry.start(app, JobKind::RepairExtensions, job("never", JobKind::RepairExtensions)));
    // value_or turns a missing running record into a default record, so the check fails instead of
    // dereferencing an empty optional.
    ASSERT_EQ(registry.snapshot().running.value_or(RunningJob{}).kind, JobKind::Scan);
    drain();
    EXPECT_EQ(ran, "queued:0");
}

// The record takes every report, but an event goes out only once 150 ms have passed since the last
// one sent: 0 sends, 149 does not, 150 does, 299 does not, 300 does, and 301 is 1 ms after that
// send.
TEST_F(RegistryTest, ThrottleOnTheContextsClock) {
    using std::chrono::milliseconds;
    ASSERT_TRUE(jobs.start(app, JobKind::Scan, job("a", JobKind::Scan)));
    events.clear();
    JobContext context(app, jobs, JobKind::Scan, std::make_shared<std::atomic<bool>>(false));
    struct Step {
        int at_ms;
        std::uint64_t processed;
        bool sends;
    } steps[] = {{0, 1, true}, {149, 2, false}, {150, 3, true}, {299, 4, false}, {300, 5, true}, {301, 6, false}};
    const auto start = manual.clock;
    for (const auto& step : steps) {
        SCOPED_TRACE(step.at_ms);
        manual.clock = start + milliseconds(step.at_ms);
        const auto before = events.events().size();
        context.report(step.processed, std::nullopt, std::string("/f"));
        EXPECT_EQ(jobs.snapshot().running->processed, step.processed);  // the record always follows
        EXPECT_EQ(events.events().size() - before, step.sends ? 1u : 0u);
    }
    // No current text and no total show as null.
    manual.clock += milliseconds(1000);
    context.report(9, std::nullopt, std::nullopt);
    EXPECT_EQ(events.events().back(),
              R"(jobs-changed {"running":{"kind":"scan","processed":9,"total":null,"current":null},"last":null})");
    drain();
}

// A report from a context whose kind differs from the running job leaves the record as it was yet
// still sends one event.
TEST_F(RegistryTest, ContextOfAnotherKindChangesNothingButStillSends) {
    ASSERT_TRUE(jobs.start(app, JobKind::Scan, job("a", JobKind::Scan)));
    events.clear();
    JobContext other(app, jobs, JobKind::FindDuplicates, std::make_shared<std::atomic<bool>>(false));
    other.report(42, 100, std::string("x"));
    EXPECT_EQ(jobs.snapshot().running, (RunningJob{JobKind::Scan, 0, std::nullopt, std::nullopt}));
    EXPECT_EQ(events.events().size(), 1u);
    drain();
}

TEST_F(RegistryTest, SnapshotsFromTwoThreadsReachThePageInOrder) {
    // Real threads: one job reports rising counts, another thread dismisses outcomes. Every
    // event carries a snapshot; the counts the page sees must never go back.
    std::atomic<std::int64_t> ticks{0};
    // Each clock read moves time 150 ms, so every report passes the throttle and sends an event,
    // while clear_last on the other thread sends its own.
    Jobs registry(JobsHooks{JobsHooks::system().spawn, [&] {
                                return std::chrono::steady_clock::time_point{} + std::chrono::milliseconds(150) * ticks++;
                            }});
    // Both threads wait on go so the reports and the dismissals overlap.
    std::atomic<bool> go{false};
    std::atomic<bool> done{false};
    ASSERT_TRUE(registry.start(app, JobKind::Scan, [&](JobContext& context) -> Result<JobOutcome> {
        while (!go) std::this_thread::yield();
        for (std::uint64_t i = 1; i <= 3000; ++i) context.report(i, std::nullopt, std::nullopt);
        return ScanOutcome{};
    }));
    std::thread dismisser([&] {
        while (!go) std::this_thread::yield();
        while (!done) registry.clear_last(app);
    });
    go = true;
    while (registry.snapshot().running) std::this_thread::yield();
    done = true;
    dismisser.join();

    std::uint64_t highest = 0;
    for (const auto& event : events.events()) {
        // Each event is its name, one space, then the JSON snapshot.
        const auto payload = nlohmann::json::parse(event.substr(event.find(' ') + 1));
        // Dismissal events seen after the job ended have no running record and are skipped.
        if (payload["running"].is_null()) continue;
        const auto processed = payload["running"]["processed"].get<std::uint64_t>();
        ASSERT_GE(processed, highest);
        highest = processed;
    }
    // The last count, 3000, must reach the page.
    EXPECT_EQ(highest, 3000u);
}

}  // namespace
}  // namespace quorvane_lib::jobs
