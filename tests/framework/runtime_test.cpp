#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <latch>
#include <stdexcept>
#include <vector>

#include "blocking/blocking.hpp"
#include "framework/runtime.hpp"

namespace quorvane_lib::framework {
namespace {

using namespace std::chrono_literals;

// A gate that blocked closures wait on until the test opens it.
struct Gate {
    std::promise<void> open;
    std::shared_future<void> opened = open.get_future().share();
};

TEST(Runtime, BlockedClosuresDoNotStarveAQuickOneOnTwoWorkers) {
    Runtime runtime(Runtime::Options{.workers = 2});
    Gate gate;
    std::latch all_blocked(20);
    std::vector<std::promise<Result<int>>> blocked(20);
    for (int i = 0; i < 20; ++i) {
        runtime.spawn([&, i] {
            blocked[static_cast<std::size_t>(i)].set_value(blocking::run([&, i] {
                all_blocked.count_down();
                gate.opened.wait();
                return i;
            }));
        });
    }
    all_blocked.wait();  // twenty blocking threads are held, and both original workers wait on them

    std::promise<Result<int>> quick;
    runtime.spawn([&] { quick.set_value(blocking::run([] { return 42; })); });
    auto quick_done = quick.get_future();
    // Not a timing check: without the pool growing this never finishes.
    ASSERT_EQ(quick_done.wait_for(60s), std::future_status::ready);
    EXPECT_EQ(quick_done.get(), 42);
    EXPECT_GE(runtime.blocking_threads(), 20u);

    gate.open.set_value();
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
    EXPECT_GE(runtime.worker_threads(), 4u);
    gate.open.set_value();
    finished.wait();
    // Retiring happens as each worker looks for work again; wait for it to settle.
    for (int i = 0; i < 500 && runtime.worker_threads() > 2; ++i) std::this_thread::sleep_for(10ms);
    EXPECT_EQ(runtime.worker_threads(), 2u);
}

}  // namespace
}  // namespace quorvane_lib::framework
