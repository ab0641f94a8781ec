/*
 * Tests how Runtime's worker pool copes with tasks that wait inside blocking::run. Workers parked
 * in such calls are replaced by extra workers, so queued work still runs, and the extras retire
 * once the calls return. Both the worker count and the blocking-thread count stay under the caps
 * given in Options. A Gate and std::latch objects hold blocked closures in place until the test
 * has looked at the pool, then release them all together.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <latch>
#include <stdexcept>
#include <thread>
#include <utility>
#include <vector>

#include "blocking/blocking.hpp"
#include "framework/runtime.hpp"

namespace quorvane_lib::framework {
namespace {

using namespace std::chrono_literals;

// A gate that blocked closures wait on until the test opens it.
struct Gate {
    std::promise<void> open;
    // A shared_future lets every closure wait on the one promise, and a single set_value on open
    // releases them all.
    std::shared_future<void> opened = open.get_future().share();
};

TEST(Runtime, BlockedClosuresDoNotStarveAQuickOneOnTwoWorkers) {
    Runtime runtime(Runtime::Options{.workers = 2});
    Gate gate;
    // Counts down once for each blocking closure that has reached its wait, so the test knows all
    // twenty are parked.
    std::latch all_blocked(20);
    std::vector<std::promise<Result<int>>> blocked(20);
    for (int i = 0; i < 20; ++i) {
        runtime.spawn([&, i] {
            // blocking::run hands back the closure's value as a Result<int>, which the spawned
            // task stores in that closure's own promise.
            blocked[static_cast<std::size_t>(i)].set_value(blocking::run([&, i] {
                all_blocked.count_down();
                gate.opened.wait();
                return i;
            }));
        });
    }
    all_blocked.wait();  // twenty blocking threads are held, and both original workers wait on them

    std::promise<Result<int>> quick;
    // The quick task needs a worker, and both original workers are parked in blocking::run.
    runtime.spawn([&] { quick.set_value(blocking::run([] { return 42; })); });
    auto quick_done = quick.get_future();
    // Not a timing check: without the pool growing this never finishes.
    ASSERT_EQ(quick_done.wait_for(60s), std::future_status::ready);
    EXPECT_EQ(quick_done.get(), 42);
    // Each held closure occupies its own blocking thread, so there are at least twenty.
    EXPECT_GE(runtime.blocking_threads(), 20u);

    gate.open.set_value();
    // Each promise yields its own index, so no result went to the wrong caller.
    for (int i = 0; i < 20; ++i) EXPECT_EQ(blocked[static_cast<std::size_t>(i)].get_future().get(), i);
}

TEST(Runtime, ExtraWorkersRetireOnceTheWaitersAreBack) {
    Runtime runtime(Runtime::Options{.workers = 2});
    Gate gate;
    std::latch waiting(4);
    std::latch finished(4);
    for (int i = 0; i < 4; ++i) {
        runtime.spawn([&] {
            (void)blocking::run([&] {
                waiting.count_down();
                gate.opened.wait();
            });
            finished.count_down();
        });
    }
    waiting.wait();
    // Four tasks wait on two base workers, so the pool must have grown to at least four workers.
    EXPECT_GE(runtime.worker_threads(), 4u);
    gate.open.set_value();
    finished.wait();
    // Retiring happens as each worker looks for work again; wait for it to settle.
    for (int i = 0; i < 500 && runtime.worker_threads() > 2; ++i) std::this_thread::sleep_for(10ms);
    EXPECT_EQ(runtime.worker_threads(), 2u);
}

TEST(Runtime, AFloodOfWaitingTasksStaysUnderTheCapsAndEveryOneFinishes) {
    // With a base of 2 workers, at most 6 workers and at most 4 blocking threads, 3000 waiting
    // calls force the pool against both caps.
    const Runtime::Options options{.workers = 2, .max_workers = 6, .max_blocking = 4};
    Runtime runtime(options);
    constexpr int kCalls = 3000;
    std::atomic<std::size_t> most_workers{0}, most_blocking{0};
    // Raises each recorded maximum without a lock. On failure, compare_exchange_weak reloads
    // before, and the loop ends once the stored maximum is at least now.
    const auto note = [&] {
        for (auto [seen, now] : {std::pair{&most_workers, runtime.worker_threads()},
                                 std::pair{&most_blocking, runtime.blocking_threads()}}) {
            std::size_t before = seen->load();
            while (now > before && !seen->compare_exchange_weak(before, now)) {
            }
        }
    };
    std::vector<std::promise<Result<int>>> answers(kCalls);
    for (int i = 0; i < kCalls; ++i) {
        // spawn must accept every one of the 3000 tasks, even while both caps are reached.
        ASSERT_TRUE(runtime.spawn([&, i] {
            answers[static_cast<std::size_t>(i)].set_value(blocking::run([&, i] {
                note();
                std::this_thread::sleep_for(100us);  // a short database read
                return i;
            }));
            note();
        }));
    }
    for (int i = 0; i < kCalls; ++i) EXPECT_EQ(answers[static_cast<std::size_t>(i)].get_future().get(), i);
    EXPECT_LE(most_workers.load(), options.max_workers);
    EXPECT_LE(most_blocking.load(), options.max_blocking);
    EXPECT_GT(most_workers.load(), options.workers);  // waiting workers were still replaced, up to the cap
}

}  // namespace
}  // namespace quorvane_lib::framework
