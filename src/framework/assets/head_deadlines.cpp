#include "framework/assets/head_deadlines.hpp"

#include <sys/socket.h>

#include <algorithm>

namespace quorvane_lib::framework::assets {

HeadDeadlines::HeadDeadlines() : watcher_([this] { watch(); }) {}

HeadDeadlines::~HeadDeadlines() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_one();
    watcher_.join();
}

bool HeadDeadlines::earlier_than_planned(Clock::time_point until) {
    if (until >= wake_at_) return false;
    wake_at_ = until;
    return true;
}

void HeadDeadlines::opened(const void* connection, int socket, Clock::time_point until) {
    bool wake;
    {
        std::lock_guard lock(mutex_);
        watched_[connection] = Watched{socket, until};
        wake = earlier_than_planned(until);
    }
    if (wake) changed_.notify_one();
}

void HeadDeadlines::expect_head(const void* connection, Clock::time_point until) {
    bool wake;
    {
        std::lock_guard lock(mutex_);
        const auto found = watched_.find(connection);
        if (found == watched_.end()) return;
        found->second.until = until;
        wake = earlier_than_planned(until);
    }
    if (wake) changed_.notify_one();
}

void HeadDeadlines::head_arrived(const void* connection) {
    std::lock_guard lock(mutex_);
    const auto found = watched_.find(connection);
    if (found != watched_.end()) found->second.until.reset();
}

void HeadDeadlines::forget(const void* connection) {
    std::lock_guard lock(mutex_);
    watched_.erase(connection);
}

// Sleeps until the earliest deadline (or an earlier one set meanwhile) and shuts down every socket
// past its own. The shutdown happens under the lock, and forget() comes before the socket is
// closed, so the number still belongs to that connection. Shutting down wakes the connection's
// thread, which sees the end of its stream, closes the connection and frees its place under the cap.
void HeadDeadlines::watch() {
    std::unique_lock lock(mutex_);
    while (!stopping_) {
        const auto now = Clock::now();
        std::optional<Clock::time_point> next;
        for (auto it = watched_.begin(); it != watched_.end();) {
            const auto until = it->second.until;
            if (until && *until <= now) {
                ::shutdown(it->second.socket, SHUT_RDWR);
                it = watched_.erase(it);
                continue;
            }
            if (until) next = next ? std::min(*next, *until) : *until;
            ++it;
        }
        wake_at_ = next.value_or(Clock::time_point::max());
        if (next) {
            changed_.wait_until(lock, *next);
        } else {
            changed_.wait(lock);
        }
    }
}

}  // namespace quorvane_lib::framework::assets
