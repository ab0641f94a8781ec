#include "framework/runtime.hpp"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace quorvane_lib::framework {

// Threads are detached and share this state; the destructor waits until each has
// signed off, and the shared_ptr keeps the mutex alive for the last one's unlock.
struct Runtime::State {
    Runtime* owner = nullptr;
    Options options;

    std::mutex mutex;
    std::condition_variable work_ready;      // task queue or stop
    std::condition_variable blocking_ready;  // blocking queue or stop
    std::condition_variable all_gone;        // a thread signed off

    // All guarded by mutex.
    bool stopping = false;
    std::deque<std::function<void()>> tasks;
    std::deque<std::function<void()>> blocking;
    std::size_t workers = 0;          // live task workers
    std::size_t waiting_workers = 0;  // task workers inside a WaitScope
    std::size_t blocking_threads = 0; // live blocking threads
    std::size_t idle_blocking = 0;    // blocking threads waiting for work
};

namespace {

struct ThreadRole {
    Runtime::State* state = nullptr;
    bool worker = false;
};
thread_local ThreadRole this_thread_role;

void start_worker(const std::shared_ptr<Runtime::State>& state);  // needs state->mutex held

void worker_loop(std::shared_ptr<Runtime::State> state) {
    this_thread_role = {state.get(), true};
    std::unique_lock lock(state->mutex);
    for (;;) {
        state->work_ready.wait(lock, [&] { return state->stopping || !state->tasks.empty(); });
        if (state->stopping) break;
        // A worker added for a waiting one retires once the waiter is back and nothing is queued.
        auto task = std::move(state->tasks.front());
        state->tasks.pop_front();
        lock.unlock();
        try {
            task();
        } catch (...) {
            // A task owns its failures; one that escapes must not take the worker down.
        }
        task = nullptr;
        lock.lock();
        if (state->tasks.empty() && state->workers - state->waiting_workers > state->options.workers) break;
    }
    --state->workers;
    state->all_gone.notify_all();
}

void blocking_loop(std::shared_ptr<Runtime::State> state) {
    this_thread_role = {state.get(), false};
    std::unique_lock lock(state->mutex);
    for (;;) {
        ++state->idle_blocking;
        bool woke = state->blocking_ready.wait_for(lock, state->options.blocking_keep_alive,
                                                   [&] { return state->stopping || !state->blocking.empty(); });
        --state->idle_blocking;
        if (state->stopping || !woke) break;
        auto work = std::move(state->blocking.front());
        state->blocking.pop_front();
        lock.unlock();
        try {
            work();
        } catch (...) {
            // Results and exceptions travel through the closure's own promise.
        }
        work = nullptr;
        lock.lock();
    }
    --state->blocking_threads;
    state->all_gone.notify_all();
}

void start_worker(const std::shared_ptr<Runtime::State>& state) {
    ++state->workers;
    try {
        std::thread(worker_loop, state).detach();
    } catch (...) {
        --state->workers;
    }
}

}  // namespace

Runtime::Runtime(Options options) : state_(std::make_shared<State>()) {
    if (options.workers == 0) options.workers = std::max(2u, std::thread::hardware_concurrency());
    options.max_workers = std::max(options.max_workers, options.workers);
    if (options.max_blocking == 0) options.max_blocking = 1;
    state_->owner = this;
    state_->options = options;
    std::lock_guard lock(state_->mutex);
    for (std::size_t i = 0; i < options.workers; ++i) start_worker(state_);
}

Runtime::~Runtime() {
    std::deque<std::function<void()>> dropped_tasks, dropped_blocking;
    {
        std::unique_lock lock(state_->mutex);
        state_->stopping = true;
        dropped_tasks.swap(state_->tasks);
        dropped_blocking.swap(state_->blocking);
        state_->work_ready.notify_all();
        state_->blocking_ready.notify_all();
    }
    // Destroyed outside the lock: dropping a packaged task wakes its waiter.
    dropped_tasks.clear();
    dropped_blocking.clear();
    std::unique_lock lock(state_->mutex);
    state_->all_gone.wait(lock, [&] { return state_->workers == 0 && state_->blocking_threads == 0; });
}

bool Runtime::spawn(std::function<void()> task) {
    std::lock_guard lock(state_->mutex);
    if (state_->stopping) return false;
    state_->tasks.push_back(std::move(task));
    state_->work_ready.notify_one();
    return true;
}

bool Runtime::spawn_blocking(std::function<void()> work) {
    std::lock_guard lock(state_->mutex);
    if (state_->stopping) return false;
    state_->blocking.push_back(std::move(work));
    if (state_->idle_blocking < state_->blocking.size() && state_->blocking_threads < state_->options.max_blocking) {
        ++state_->blocking_threads;
        try {
            std::thread(blocking_loop, state_).detach();
        } catch (...) {
            --state_->blocking_threads;  // an existing thread will take it when it is free
        }
    }
    state_->blocking_ready.notify_one();
    return true;
}

Runtime::WaitScope::WaitScope() : state_(nullptr) {
    if (!this_thread_role.worker) return;
    auto* state = this_thread_role.state;
    std::lock_guard lock(state->mutex);
    if (state->stopping) return;
    state_ = state;
    ++state->waiting_workers;
    if (state->workers - state->waiting_workers < state->options.workers && state->workers < state->options.max_workers) {
        // The owner is alive: this thread runs one of its tasks, and the destructor waits for it.
        start_worker(state->owner->state_);
    }
}

Runtime::WaitScope::~WaitScope() {
    if (state_ == nullptr) return;
    auto* state = static_cast<State*>(state_);
    std::lock_guard lock(state->mutex);
    --state->waiting_workers;
}

Runtime* Runtime::current() { return this_thread_role.state ? this_thread_role.state->owner : nullptr; }

std::size_t Runtime::worker_threads() const {
    std::lock_guard lock(state_->mutex);
    return state_->workers;
}

std::size_t Runtime::blocking_threads() const {
    std::lock_guard lock(state_->mutex);
    return state_->blocking_threads;
}

std::size_t Runtime::configured_workers() const { return state_->options.workers; }

const Runtime::Options& Runtime::options() const { return state_->options; }

Runtime& runtime() {
    // Never destroyed: tasks and job threads may still use it while the process exits.
    static Runtime* const instance = new Runtime();
    return *instance;
}

}  // namespace quorvane_lib::framework
