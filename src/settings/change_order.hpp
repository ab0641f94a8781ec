#pragma once

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <set>

namespace quorvane_lib::settings::store {

// Turns handed out in the order settings changes are committed. What follows a change (its
// native reactions and its "settings-changed" event) runs on the thread that made the change;
// waiting for its turn keeps two quick changes from reaching the windows in reverse order.
class ChangeOrder {
    struct State;

public:
    // One change's place in the order. Its turn ends when it is destroyed or reset, whether or
    // not anything was broadcast, so a change nobody broadcasts never holds up later ones.
    class Turn {
    public:
        Turn() = default;  // no place in any order: waits for nothing
        Turn(Turn&& other) noexcept;
        Turn& operator=(Turn&& other) noexcept;
        Turn(const Turn&) = delete;
        Turn& operator=(const Turn&) = delete;
        ~Turn();

        // Blocks until every turn handed out before this one has ended.
        void wait() const;

    private:
        friend class ChangeOrder;
        Turn(std::shared_ptr<State> state, std::uint64_t number) : state_(std::move(state)), number_(number) {}
        void end();

        std::shared_ptr<State> state_;
        std::uint64_t number_ = 0;
    };

    // The next turn; call it in commit order (under the lock that orders the commits).
    Turn next();

private:
    struct State {
        std::mutex mutex;
        std::condition_variable ended_one;
        std::uint64_t issued = 0;         // guarded by mutex
        std::uint64_t oldest_open = 1;    // guarded by mutex; every turn before it has ended
        std::set<std::uint64_t> ended;    // guarded by mutex; ended turns after oldest_open
    };
    std::shared_ptr<State> state_ = std::make_shared<State>();
};

}  // namespace quorvane_lib::settings::store
