#include "framework/single_instance.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <thread>

namespace quorvane_lib::framework {
namespace {

// A name of this test process alone, so parallel test programs never meet.
std::string unique_name(const char* what) {
    return "quorvane-test-" + std::to_string(::getpid()) + "-" + what;
}

struct Received {
    std::mutex mutex;
    std::condition_variable arrived;
    std::vector<SecondStart> starts;

    SingleInstance::Handler handler() {
        return [this](SecondStart start) {
            std::lock_guard lock(mutex);
            starts.push_back(std::move(start));
            arrived.notify_all();
        };
    }
    bool wait_for(std::size_t count) {
        std::unique_lock lock(mutex);
        return arrived.wait_for(lock, std::chrono::seconds(5), [&] { return starts.size() >= count; });
    }
};

TEST(SingleInstance, ALaterStartHandsItsArgumentsOverByteForByte) {
    const auto name = unique_name("handover");
    auto first = claim_instance(name, {});
    ASSERT_TRUE(first && *first);

    // Starts that arrive before anybody listens are kept and delivered in order.
    const SecondStart early{{"/usr/bin/quorvane", "--autostart"}, "/home/u", ""};
    const SecondStart odd{
        {"quorvane", std::string("caf\xc3\xa9 \"quoted\"\n"), ""}, "/tmp/x y", "startup-42"};
    for (const auto& start : {early, odd}) {
        auto later = claim_instance(name, start);
        ASSERT_TRUE(later) << later.error().message;
        EXPECT_EQ(*later, nullptr) << "a later start must not hold the name";
    }
    Received received;
    (*first)->on_second_start(received.handler());
    ASSERT_TRUE(received.wait_for(2));
    EXPECT_EQ(received.starts, (std::vector<SecondStart>{early, odd}));
}

TEST(SingleInstance, OfSimultaneousStartsExactlyOneHoldsTheName) {
    const auto name = unique_name("race");
    constexpr int starts = 8;
    std::vector<std::unique_ptr<SingleInstance>> holders(starts);
    std::vector<bool> ok(starts, false);
    std::atomic<bool> go{false};
    std::vector<std::thread> threads;
    for (int i = 0; i < starts; ++i) {
        threads.emplace_back([&, i] {
            while (!go.load()) std::this_thread::yield();
            auto claimed = claim_instance(name, SecondStart{{"quorvane"}, "/", ""});
            ok[i] = claimed.has_value();
            if (claimed) holders[i] = std::move(*claimed);
        });
    }
    go = true;
    for (auto& t : threads) t.join();
    int held = 0;
    for (int i = 0; i < starts; ++i) {
        EXPECT_TRUE(ok[i]);
        if (holders[i]) ++held;
    }
    EXPECT_EQ(held, 1);
}

TEST(SingleInstance, TheNameIsFreeAgainOnceItsHolderReleasedOrEnded) {
    const auto name = unique_name("release");
    auto first = claim_instance(name, {});
    ASSERT_TRUE(first && *first);
    (*first)->release();
    auto second = claim_instance(name, {});
    ASSERT_TRUE(second && *second) << "a released name is taken by the next start";
    second->reset();
    auto third = claim_instance(name, {});
    ASSERT_TRUE(third && *third) << "nothing stale is left behind by an ended holder";
}

}  // namespace
}  // namespace quorvane_lib::framework
