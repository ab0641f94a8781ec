/*
 * Runs background jobs one at a time on detached named threads and keeps the status the page sees.
 * start records the running job and broadcasts "jobs-changed", then spawns a thread whose run_job
 * calls the job function with a JobContext and passes the outcome, or a failure turned into a
 * FailedOutcome, to finish. finish stores the outcome and its JSON text, wakes stop() waiters,
 * broadcasts, and starts any Scan queued meanwhile. mutex_ guards the shared records, while large
 * values are built or destroyed outside it.
 */
#include "jobs/registry.hpp"

#include <pthread.h>

#include <exception>
#include <system_error>
#include <thread>

#include "i18n/locale.hpp"
#include "i18n/messages.hpp"
#include "logging/log.hpp"

namespace quorvane_lib::jobs {

namespace {

constexpr std::string_view kTarget = "quorvane_lib::jobs";
constexpr auto kThrottle = std::chrono::milliseconds(150);

std::optional<std::string> spawn_detached(const std::string& name, std::function<void()> body) {
    try {
        std::thread thread([name, body = std::move(body)]() mutable {
            // A name that cannot be set leaves the default one; the job runs all the same.
            pthread_setname_np(pthread_self(), name.c_str());
            body();
        });
        thread.detach();
        return std::nullopt;
    } catch (const std::system_error& error) {
        // A failure to create the thread arrives as std::system_error; its text becomes the start
        // error instead of escaping as an exception.
        return std::string(error.what());
    }
}

}  // namespace

std::string thread_name(JobKind kind) {
    std::string name = "job-";
    name += upper_camel_name(kind);
    // Truncation keeps the first 15 bytes: "job-" plus FindDuplicates is 18 bytes and becomes
    // "job-FindDuplica", while "job-Scan" stays whole.
    if (name.size() > 15) name.resize(15);
    return name;
}

JobsHooks JobsHooks::system() { return JobsHooks{spawn_detached, [] { return std::chrono::steady_clock::now(); }}; }

Jobs::Jobs(JobsHooks hooks) : hooks_(std::move(hooks)) {}

Result<void> Jobs::start(const framework::AppHandle& app, JobKind kind, JobFn fn) {
    auto cancel = std::make_shared<std::atomic<bool>>(false);
    {
        std::unique_lock lock(mutex_);
        if (running_) {
            if (kind != JobKind::Scan) {
                lock.unlock();
                // Dropping the refused function here, with the lock released, runs its destructor
                // before the error is returned.
                fn = nullptr;
                return fail(AppErrorCode::Busy, std::string(i18n::current().job_busy()));
            }
            // The newest request wins; the replaced one is destroyed after unlocking.
            JobFn replaced = std::exchange(queued_, std::move(fn));
            lock.unlock();
            // A queued Scan counts as accepted: success is returned now, and finish or a failed
            // spawn starts it later.
            return {};
        }
        // The record is set before broadcasting, so the first "jobs-changed" already shows the job
        // running with zero items processed.
        running_ = Running{kind, 0, std::nullopt, std::nullopt, cancel};
    }
    emit_changed(app);

    // The lambda captures this, so the registry must outlive the thread; app is captured by copy,
    // so the thread does not depend on the caller's handle.
    auto body = [this, app, kind, cancel, fn = std::move(fn)]() mutable { run_job(app, kind, cancel, fn); };
    const auto spawn_error = hooks_.spawn(thread_name(kind), std::move(body));
    if (!spawn_error) return {};

    // A Scan may have been queued behind the job that never started; it must not be stranded.
    JobFn queued;
    {
        std::lock_guard lock(mutex_);
        running_.reset();
        queued = std::exchange(queued_, nullptr);
    }
    idle_.notify_all();
    emit_changed(app);
    if (queued) start_queued(app, std::move(queued));
    return fail(AppErrorCode::Internal, i18n::current().err_start_job(*spawn_error));
}

// fn refers to the function held inside the thread's lambda; clearing it below frees the job's
// captures before finish publishes the outcome.
void Jobs::run_job(const framework::AppHandle& app, JobKind kind, CancelFlag cancel, JobFn& fn) {
    std::optional<JobOutcome> outcome;
    std::optional<std::string> failure;
    {
        JobContext context(app, *this, kind, std::move(cancel));
        // A job that throws must still end, or the registry would refuse every later job.
        try {
            auto result = fn(context);
            if (result) {
                outcome = std::move(*result);
            } else {
                failure = result.error().message();
            }
        } catch (const std::exception& error) {
            failure = i18n::current().err_background_task(error.what());
        } catch (...) {
            failure = i18n::current().err_background_task("unknown exception");
        }
    }
    fn = nullptr;
    if (failure) {
        logging::error(kTarget, "任务 {} 失败：{}", upper_camel_name(kind), *failure);
        outcome = FailedOutcome{kind, std::move(*failure)};
    }
    // outcome is always set here: either the function returned one, or the failure branch above
    // built a FailedOutcome.
    finish(app, std::move(*outcome));
}

void Jobs::finish(const framework::AppHandle& app, JobOutcome outcome) {
    // Written outside the lock: a large outcome must not hold up snapshots meanwhile.
    auto outcome_json = std::make_shared<const std::string>(to_json_text(outcome));
    JobFn queued;
    std::optional<JobOutcome> replaced;  // freed after unlocking, like its text
    std::shared_ptr<const std::string> replaced_json;
    {
        std::lock_guard lock(mutex_);
        running_.reset();
        // The previous outcome and its text are swapped out and destroyed when this function
        // returns, after the lock is released.
        replaced = std::exchange(last_, std::move(outcome));
        replaced_json = std::exchange(last_json_, std::move(outcome_json));
        queued = std::exchange(queued_, nullptr);
    }
    idle_.notify_all();
    emit_changed(app);
    // The queued Scan is started from this job thread, and start gives it a thread of its own.
    if (queued) start_queued(app, std::move(queued));
}

void Jobs::start_queued(const framework::AppHandle& app, JobFn fn) {
    // Always starts a Scan, because queued_ only ever holds a Scan's function; a failure here has
    // no caller to report to, so it is only logged.
    if (auto started = start(app, JobKind::Scan, std::move(fn)); !started)
        logging::error(kTarget, "排队的扫描未能启动：{}", started.error().message());
}

void Jobs::cancel() {
    JobFn dropped;
    std::lock_guard lock(mutex_);
    dropped = std::exchange(queued_, nullptr);
    // The job sees the flag only when it next checks cancelled(); the running record stays until
    // the job returns.
    if (running_) running_->cancel->store(true, std::memory_order_relaxed);
    // dropped is destroyed after the lock is released (declared before the guard).
}

bool Jobs::stop(std::chrono::milliseconds limit) {
    cancel();
    std::unique_lock lock(mutex_);
    // Returns false when limit passes with a job still running; the predicate guards against
    // spurious wake-ups.
    return idle_.wait_for(lock, limit, [&] { return !running_.has_value(); });
}

// Unlike cancel, this leaves any queued Scan in place and flags only a running Scan.
void Jobs::cancel_scan() {
    std::lock_guard lock(mutex_);
    if (running_ && running_->kind == JobKind::Scan) running_->cancel->store(true, std::memory_order_relaxed);
}

void Jobs::clear_last(const framework::AppHandle& app) {
    std::optional<JobOutcome> cleared;
    std::shared_ptr<const std::string> cleared_json;
    {
        std::lock_guard lock(mutex_);
        cleared = std::exchange(last_, std::nullopt);
        cleared_json = std::exchange(last_json_, nullptr);
    }
    emit_changed(app);
}

std::optional<JobOutcome> Jobs::last() const {
    std::lock_guard lock(mutex_);
    return last_;
}

JobsStatus Jobs::snapshot() const {
    std::lock_guard lock(mutex_);
    JobsStatus status;
    if (running_) status.running = RunningJob{running_->kind, running_->processed, running_->total, running_->current};
    status.last = last_;
    return status;
}

std::string Jobs::snapshot_json() const {
    std::optional<RunningJob> running;
    std::shared_ptr<const std::string> last_json;
    {
        std::lock_guard lock(mutex_);
        if (running_) running = RunningJob{running_->kind, running_->processed, running_->total, running_->current};
        last_json = last_json_;
    }
    return status_json_text(running, last_json ? std::string_view(*last_json) : std::string_view("null"));
}

void Jobs::emit_changed(const framework::AppHandle& app) {
    std::lock_guard order(emit_mutex_);
    if (auto sent = app.emit("jobs-changed", snapshot_json()); !sent)
        logging::warn(kTarget, "广播任务进度失败：{}", sent.error().message);
}

void Jobs::update_progress(JobKind kind, std::uint64_t processed, std::optional<std::uint64_t> total,
                           std::optional<std::string> current) {
    std::lock_guard lock(mutex_);
    // Reports from a context whose kind is not the running job's, or that arrive after the job
    // ended, are ignored.
    if (!running_ || running_->kind != kind) return;
    running_->processed = processed;
    running_->total = total;
    running_->current = std::move(current);
}

JobContext::JobContext(framework::AppHandle app, Jobs& jobs, JobKind kind, CancelFlag cancel)
    : app_(std::move(app)), jobs_(jobs), kind_(kind), cancel_(std::move(cancel)) {}

std::chrono::steady_clock::time_point JobContext::now() const { return jobs_.now(); }

void JobContext::report(std::uint64_t processed, std::optional<std::uint64_t> total,
                        std::optional<std::string> current) {
    jobs_.update_progress(kind_, processed, total, std::move(current));
    // The record is updated on every report; only the broadcast is throttled. Reports at 0, 100
    // and 160 ms broadcast at 0 and 160, since 100 - 0 is under 150. Progress skipped this way
    // reaches the page with the next broadcast or with finish's.
    std::lock_guard lock(throttle_mutex_);
    const auto now = jobs_.now();
    if (last_broadcast_ && now - *last_broadcast_ < kThrottle) return;
    last_broadcast_ = now;
    jobs_.emit_changed(app_);
}

}  // namespace quorvane_lib::jobs
