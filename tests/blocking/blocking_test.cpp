/*
 * Checks that blocking::run executes a closure and turns its outcome into a Result. Values and the
 * closure's own AppErrors pass through unchanged, while a thrown exception or any other thrown
 * value becomes an Internal error with an English message. Plain values and void closures come
 * back wrapped, and a closure dropped by a stopping framework::Runtime before it ran is reported
 * as cancelled. The fixture pins the English locale so messages compare as text.
 */
#include <gtest/gtest.h>

#include <functional>
#include <future>
#include <stdexcept>
#include <string>
#include <thread>

#include "blocking/blocking.hpp"
#include "framework/runtime.hpp"
#include "i18n/locale.hpp"
#include "i18n/messages.hpp"

namespace quorvane_lib::blocking {
namespace {

class BlockingRun : public ::testing::Test {
protected:
    // Error messages are built in the current locale, so pinning En lets the expectations be
    // formed from the En message table.
    void SetUp() override { i18n::set_current(i18n::Locale::En); }
    // Leaves the locale at ZhCn rather than En for whatever test runs next.
    void TearDown() override { i18n::set_current(i18n::Locale::ZhCn); }
};

TEST_F(BlockingRun, ClosureOutcomes) {
    const auto& en = i18n::messages_for(i18n::Locale::En);
    struct Case {
        const char* name;
        std::function<Result<std::string>()> closure;
        Result<std::string> expected;
    } cases[] = {
        {"value passes through", [] { return Result<std::string>("done"); }, "done"},
        {"own AppError passes through unchanged",
         [] { return Result<std::string>(fail(AppErrorCode::Busy, "already running")); },
         fail(AppErrorCode::Busy, "already running")},
        {"exception becomes Internal with its description",
         []() -> Result<std::string> { throw std::runtime_error("disk on fire"); },
         fail(AppErrorCode::Internal, en.err_background_task("task panicked: disk on fire"))},
        {"non-exception throw becomes Internal",
         []() -> Result<std::string> { throw 7; },
         fail(AppErrorCode::Internal, en.err_background_task("task panicked with a value that is not an exception"))},
    };
    for (const auto& c : cases) {
        // The case name is streamed into the failure output, so a mismatch says which outcome
        // broke.
        EXPECT_EQ(run(c.closure), c.expected) << c.name;
    }
}

TEST_F(BlockingRun, PlainValuesAndVoid) {
    // A closure returning a bare int comes back as a Result that compares equal to 5; a void
    // closure yields a Result with a value, and touched proves the body really ran.
    EXPECT_EQ(run([] { return 5; }), 5);
    int touched = 0;
    EXPECT_TRUE(run([&] { touched = 1; }).has_value());
    EXPECT_EQ(touched, 1);
}

TEST_F(BlockingRun, WorkDroppedByAStoppingRuntimeIsInternal) {
    const auto& en = i18n::messages_for(i18n::Locale::En);
    // One worker and one blocking thread, so a single held blocking closure is enough to keep any
    // later blocking work queued.
    auto runtime = std::make_unique<framework::Runtime>(framework::Runtime::Options{.workers = 1, .max_blocking = 1});
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::promise<void> holding;
    // The only blocking thread is held, so the task's closure waits in the queue.
    runtime->spawn_blocking([&] {
        holding.set_value();
        released.wait();
    });
    // The task is spawned only after the blocking thread is known to be occupied.
    holding.get_future().wait();
    std::promise<Result<int>> outcome;
    // run is called from a runtime worker here, and outcome carries its Result back to the test
    // thread.
    runtime->spawn([&] { outcome.set_value(run([] { return 1; })); });
    auto result = outcome.get_future();
    // The waiting task has queued its closure once a replacement worker appears.
    while (runtime->worker_threads() < 2) std::this_thread::yield();
    // The runtime is destroyed on another thread because the test thread must still release the
    // held closure, and the queued closure has to be dropped and reported before that release.
    std::thread stopper([&] { runtime.reset(); });
    // This is checked while the held closure still blocks, so the error can only come from the
    // queued closure being dropped, not from it running.
    EXPECT_EQ(result.get(), fail(AppErrorCode::Internal, en.err_background_task("task was cancelled")));
    release.set_value();
    stopper.join();
}

}  // namespace
}  // namespace quorvane_lib::blocking
