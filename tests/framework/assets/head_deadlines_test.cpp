#include "framework/assets/head_deadlines.hpp"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>

#include <chrono>
#include <thread>

#include "framework/unique_fd.hpp"

namespace quorvane_lib::framework::assets {
namespace {

using namespace std::chrono_literals;
using Clock = HeadDeadlines::Clock;

// A connected pair of sockets: the watcher is given ours, and the other end sees whether it was
// shut down.
struct Pair {
    Pair() {
        int ends[2];
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) == 0) {
            ours = UniqueFd(ends[0]);
            theirs = UniqueFd(ends[1]);
        }
    }
    // True when our end was shut down within `timeout`.
    bool shut_within(std::chrono::milliseconds timeout) const {
        pollfd watched{theirs.get(), POLLIN, 0};
        if (::poll(&watched, 1, static_cast<int>(timeout.count())) <= 0) return false;
        char byte;
        return ::recv(theirs.get(), &byte, 1, MSG_DONTWAIT) == 0;
    }
    UniqueFd ours;
    UniqueFd theirs;
};

// The watcher sleeps until the earliest deadline it knows and is woken only by one that comes
// sooner: each such deadline must still be kept, while one further off sleeps on undisturbed.
TEST(HeadDeadlines, EveryDeadlineIsKeptWhateverTheWatcherSleepsTowards) {
    HeadDeadlines deadlines;
    const Pair far_off;
    deadlines.opened(&far_off, far_off.ours.get(), Clock::now() + 60s);
    std::this_thread::sleep_for(50ms);  // the watcher now sleeps towards the far deadline

    const struct {
        const char* what;
        void (*set)(HeadDeadlines&, const Pair&);
        bool shut;
    } cases[] = {
        {"a new connection due sooner than any other",
         [](HeadDeadlines& d, const Pair& p) { d.opened(&p, p.ours.get(), Clock::now() + 200ms); }, true},
        {"a next head due sooner than any other",
         [](HeadDeadlines& d, const Pair& p) {
             d.opened(&p, p.ours.get(), Clock::now() + 60s);
             std::this_thread::sleep_for(50ms);
             d.expect_head(&p, Clock::now() + 200ms);
         },
         true},
        {"a head that arrived in time",
         [](HeadDeadlines& d, const Pair& p) {
             d.opened(&p, p.ours.get(), Clock::now() + 200ms);
             d.head_arrived(&p);
         },
         false},
        {"a connection that ended first, its socket number perhaps reused",
         [](HeadDeadlines& d, const Pair& p) {
             d.opened(&p, p.ours.get(), Clock::now() + 200ms);
             d.forget(&p);
             d.expect_head(&p, Clock::now() + 100ms);
         },
         false},
    };
    for (const auto& c : cases) {
        const Pair connection;
        c.set(deadlines, connection);
        EXPECT_EQ(connection.shut_within(c.shut ? 3s : 600ms), c.shut) << c.what;
        deadlines.forget(&connection);
    }
    EXPECT_FALSE(far_off.shut_within(0ms)) << "a deadline still far off was cut short";
}

}  // namespace
}  // namespace quorvane_lib::framework::assets
