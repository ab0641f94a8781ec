#pragma once

#include <atomic>
#include <chrono>
#include <concepts>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "error/result.hpp"
#include "framework/app.hpp"
#include "jobs/status.hpp"

namespace quorvane_lib::jobs {

class Jobs;
class JobContext;

// The one-shot job function, run once on the job thread. A refused or dropped one is
// destroyed unrun.
using JobFn = std::function<Result<JobOutcome>(JobContext&)>;

using CancelFlag = std::shared_ptr<std::atomic<bool>>;

// Job work is written against this: it reports how far it got after each item.
template <typename P>
concept Progress = requires(P& progress, std::uint64_t processed, std::optional<std::uint64_t> total,
                            std::optional<std::string> current) {
    progress.report(processed, total, std::move(current));
};

// What a running job holds: the application, its kind, the cancel flag it shares with the
// registry's running record, and the time of its last progress broadcast.
class JobContext {
public:
    JobContext(framework::AppHandle app, Jobs& jobs, JobKind kind, CancelFlag cancel);

    const framework::AppHandle& app() const { return app_; }
    JobKind kind() const { return kind_; }
    bool cancelled() const { return cancel_->load(std::memory_order_relaxed); }
    // The registry's monotonic clock (a test's fake one in tests).
    std::chrono::steady_clock::time_point now() const;

    // Updates the running record when the running job is of this context's kind, then
    // sends "jobs-changed" unless this context sent one less than 150 ms ago.
    void report(std::uint64_t processed, std::optional<std::uint64_t> total, std::optional<std::string> current);

private:
    framework::AppHandle app_;
    Jobs& jobs_;
    JobKind kind_;
    CancelFlag cancel_;
    std::mutex throttle_mutex_;  // taken before the registry's mutex, never after it
    std::optional<std::chrono::steady_clock::time_point> last_broadcast_;  // guarded by throttle_mutex_
};

static_assert(Progress<JobContext>);

// How the registry starts a job thread and reads the time; tests replace both.
struct JobsHooks {
    // Starts body on a new detached thread named name; returns the system's error text when
    // no thread could be created (body is then destroyed unrun).
    std::function<std::optional<std::string>(const std::string& name, std::function<void()> body)> spawn;
    std::function<std::chrono::steady_clock::time_point()> now;

    static JobsHooks system();
};

// The registry of background jobs: at most one runs, a Scan asked for meanwhile waits in
// a queue of one place, any other kind is refused.
class Jobs {
public:
    explicit Jobs(JobsHooks hooks = JobsHooks::system());
    Jobs(const Jobs&) = delete;
    Jobs& operator=(const Jobs&) = delete;

    Result<void> start(const framework::AppHandle& app, JobKind kind, JobFn fn);
    void finish(const framework::AppHandle& app, JobOutcome outcome);
    void cancel();
    void cancel_scan();
    // At quit: cancels like cancel() and waits up to `limit` for the running job to end (a job
    // checks its flag between items, so a file move in progress completes or cleans up first).
    // True when no job runs any more.
    bool stop(std::chrono::milliseconds limit);
    void clear_last(const framework::AppHandle& app);
    std::optional<JobOutcome> last() const;
    JobsStatus snapshot() const;
    // The snapshot as the page receives it ("jobs_snapshot", "jobs-changed"). The outcome's
    // text is written once, when it changes, and reused: a duplicate search's outcome may
    // list tens of thousands of groups while a progress event goes out every 150 ms.
    std::string snapshot_json() const;
    void emit_changed(const framework::AppHandle& app);

    std::chrono::steady_clock::time_point now() const { return hooks_.now(); }

private:
    friend class JobContext;

    struct Running {
        JobKind kind;
        std::uint64_t processed = 0;
        std::optional<std::uint64_t> total;
        std::optional<std::string> current;
        CancelFlag cancel;
    };

    void run_job(const framework::AppHandle& app, JobKind kind, CancelFlag cancel, JobFn& fn);
    void update_progress(JobKind kind, std::uint64_t processed, std::optional<std::uint64_t> total,
                         std::optional<std::string> current);
    void start_queued(const framework::AppHandle& app, JobFn fn);

    JobsHooks hooks_;
    mutable std::mutex mutex_;
    std::optional<Running> running_;     // guarded by mutex_
    std::optional<JobOutcome> last_;     // guarded by mutex_
    std::shared_ptr<const std::string> last_json_;  // guarded by mutex_; last_ as JSON text, null when none
    JobFn queued_;                       // guarded by mutex_; always a Scan's
    std::condition_variable idle_;       // with mutex_: signalled when running_ empties
    // Held from snapshot to send, so that two threads' snapshots reach the page in the
    // order they were taken. Taken before mutex_; never held by job code.
    std::mutex emit_mutex_;
};

// Linux keeps at most 15 bytes of a thread's name: "job-RepairExten" and so on.
std::string thread_name(JobKind kind);

}  // namespace quorvane_lib::jobs
