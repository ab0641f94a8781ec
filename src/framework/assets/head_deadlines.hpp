#pragma once

// Closes connections whose request head does not arrive in time. An idle timeout alone does not
// bound a head: it starts again at every byte, so a client sending one byte in each period can
// hold a connection for as long as a head may be long, and a few hundred such clients fill the
// cap on connections. Here each connection carries a deadline while a head is due; one that
// misses it has its socket shut down, which ends the connection on its own thread.
//
// Kept apart from the HTTP library: a connection is known by an opaque key and its socket.

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_map>

namespace quorvane_lib::framework::assets {

class HeadDeadlines {
public:
    using Clock = std::chrono::steady_clock;

    HeadDeadlines();
    ~HeadDeadlines();  // stops watching; the sockets are left as they are
    HeadDeadlines(const HeadDeadlines&) = delete;
    HeadDeadlines& operator=(const HeadDeadlines&) = delete;

    // A new connection whose first head is due by `until`.
    void opened(const void* connection, int socket, Clock::time_point until);
    // A head is due again by `until`. Only for a connection still known: a call that comes after
    // forget() changes nothing, so a socket number reused later is never shut down.
    void expect_head(const void* connection, Clock::time_point until);
    // The head is in: nothing is due until expect_head() says so again.
    void head_arrived(const void* connection);
    // The connection ends; called before its socket is closed.
    void forget(const void* connection);

private:
    struct Watched {
        int socket;
        std::optional<Clock::time_point> until;
    };
    void watch();
    // Whether `until` comes before the time the watcher sleeps to; if so, that time becomes `until`
    // and the caller wakes the watcher. Called with mutex_ held.
    bool earlier_than_planned(Clock::time_point until);

    std::mutex mutex_;
    std::condition_variable changed_;
    std::unordered_map<const void*, Watched> watched_;  // guarded by mutex_
    bool stopping_ = false;                             // guarded by mutex_
    // When the watcher looks next, set by it before it sleeps (the end of time with nothing due).
    // Every request moves its connection's deadline, nearly always to a time after the earliest
    // one, and waking the watcher for that would cost a switch of threads and a walk over every
    // connection per request. Before the watcher first sleeps nothing need wake it: it has yet
    // to look.
    Clock::time_point wake_at_ = Clock::time_point::min();  // guarded by mutex_
    std::thread watcher_;
};

}  // namespace quorvane_lib::framework::assets
