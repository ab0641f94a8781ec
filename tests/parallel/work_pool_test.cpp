#include "parallel/work_pool.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <stdexcept>
#include <thread>
#include <vector>

namespace quorvane_lib::parallel {
namespace {

// A piece hands in further pieces, as a directory's listing hands in its files; the owner
// takes every result in its own order, whatever the number of threads.
TEST(WorkPool, PiecesHandedInByPiecesAreWaitedForInTheOwnersOrder) {
    for (const unsigned threads : {1u, 2u, 8u}) {
        WorkPool pool(threads, 4);  // a small look-ahead makes the helpers pause and resume
        std::vector<int> results(400, -1);
        std::vector<WorkPool::Ticket> tickets(results.size());
        std::atomic<bool> ran_elsewhere = false;
        const auto owner = std::this_thread::get_id();
        const WorkPool::Ticket first = pool.submit([&] {
            for (std::size_t i = results.size(); i-- > 0;) {
                tickets[i] = pool.submit([&, i] {
                    if (std::this_thread::get_id() != owner) ran_elsewhere = true;
                    // Long enough that helpers get their share even on a loaded machine.
                    std::this_thread::sleep_for(std::chrono::microseconds(200));
                    results[i] = static_cast<int>(i * i);
                });
            }
        });
        pool.wait(first);
        for (std::size_t i = 0; i < results.size(); ++i) {
            pool.wait(tickets[i]);
            ASSERT_EQ(results[i], static_cast<int>(i * i)) << threads << " threads, piece " << i;
        }
        EXPECT_EQ(pool.threads(), threads);
        EXPECT_EQ(ran_elsewhere, threads > 1) << threads;
    }
}

TEST(WorkPool, AnExceptionOfAPieceReachesTheOwner) {
    for (const unsigned threads : {1u, 4u}) {
        WorkPool pool(threads);
        const auto ticket = pool.submit([] { throw std::runtime_error("broken"); });
        EXPECT_THROW(pool.wait(ticket), std::runtime_error) << threads;
        const auto next = pool.submit([] {});
        EXPECT_NO_THROW(pool.wait(next)) << threads;
    }
}

// A stopped walk must not wait for work it no longer needs, nor leave any running.
TEST(WorkPool, StoppingDropsPiecesNotStartedAndFinishesRunningOnes) {
    std::atomic<int> started = 0;
    std::atomic<int> finished = 0;
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::thread releaser;
    {
        WorkPool pool(2);
        for (int i = 0; i < 50; ++i) {
            pool.submit([&, released] {
                ++started;
                released.wait();
                ++finished;
            });
        }
        while (started == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        // Released only once the pool is stopping, so no other piece could have started.
        releaser = std::thread([&release] {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            release.set_value();
        });
    }
    releaser.join();
    EXPECT_EQ(started, 1);
    EXPECT_EQ(finished, 1);
}

}  // namespace
}  // namespace quorvane_lib::parallel
