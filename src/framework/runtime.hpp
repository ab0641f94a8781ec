#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <future>
#include <memory>
#include <type_traits>

namespace quorvane_lib::framework {

// The asynchronous runtime: a few task workers for commands that run as tasks and a
// separate blocking pool for work that may wait (database, files, a dialog, the
// network). The blocking pool grows whenever no thread is idle, so one open folder
// dialog never starves other blocking work, whatever the number of cores. Both kinds of
// thread are capped: beyond the caps work waits in its queue, so a flood of page calls
// costs queue entries rather than thousands of threads.
class Runtime {
public:
    struct Options {
        std::size_t workers = 0;        // 0: one per core, at least 2
        std::size_t max_workers = 64;   // with the replacements for waiting workers; at least `workers`
        std::size_t max_blocking = 64;  // upper bound of the blocking pool
        std::chrono::milliseconds blocking_keep_alive{10'000};  // an idle blocking thread ends after this
    };

    explicit Runtime(Options options);
    Runtime() : Runtime(Options{}) {}
    // Stops accepting work, abandons queued work (its futures report a broken promise)
    // and waits for every thread; running closures must be able to finish.
    ~Runtime();
    Runtime(const Runtime&) = delete;
    Runtime& operator=(const Runtime&) = delete;

    // Runs `task` on a task worker. Returns false when the runtime has stopped.
    bool spawn(std::function<void()> task);
    // Runs `work` on the blocking pool. Returns false when the runtime has stopped.
    bool spawn_blocking(std::function<void()> work);

    // Runs `work` on the blocking pool; the future carries its value or its exception,
    // or a broken promise when the runtime dropped it.
    template <typename F>
    auto blocking(F work) -> std::future<std::invoke_result_t<F&>> {
        using R = std::invoke_result_t<F&>;
        auto task = std::make_shared<std::packaged_task<R()>>(std::move(work));
        auto future = task->get_future();
        spawn_blocking([task] { (*task)(); });
        return future;  // a dropped packaged_task breaks the promise
    }

    // A task worker that is about to wait for a long time (for work it handed to the
    // blocking pool, for a dialog) holds one of these while it waits: the runtime adds
    // a worker for the time being, so other tasks keep running, unless the workers are at
    // their cap (then queued tasks wait for a worker to come back). Elsewhere it does nothing.
    class WaitScope {
    public:
        WaitScope();
        ~WaitScope();
        WaitScope(const WaitScope&) = delete;
        WaitScope& operator=(const WaitScope&) = delete;

    private:
        void* state_;
    };

    // The runtime whose thread calls this, or nullptr on any other thread.
    static Runtime* current();

    // Observations for tests and diagnostics.
    std::size_t worker_threads() const;
    std::size_t blocking_threads() const;
    std::size_t configured_workers() const;
    const Options& options() const;

    struct State;

private:
    std::shared_ptr<State> state_;
};

// The process-wide runtime that commands, the blocking runner and the event
// channel use. Created on first use, never destroyed.
Runtime& runtime();

}  // namespace quorvane_lib::framework
