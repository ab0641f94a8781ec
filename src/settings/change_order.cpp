/*
 * Hands out numbered turns and lets each block until every earlier turn has ended, while turns may
 * end in any order. Early endings wait in a set until the gap before them closes. Each Turn shares
 * the State, so it can outlive the ChangeOrder that issued it.
 */
#include "settings/change_order.hpp"

#include <utility>

namespace quorvane_lib::settings::store {

ChangeOrder::Turn ChangeOrder::next() {
    std::lock_guard lock(state_->mutex);
    return Turn(state_, ++state_->issued);
}

ChangeOrder::Turn::Turn(Turn&& other) noexcept
    : state_(std::move(other.state_)), number_(std::exchange(other.number_, 0)) {}

ChangeOrder::Turn& ChangeOrder::Turn::operator=(Turn&& other) noexcept {
    if (this != &other) {
        end();
        state_ = std::move(other.state_);
        number_ = std::exchange(other.number_, 0);
    }
    return *this;
}

ChangeOrder::Turn::~Turn() { end(); }

void ChangeOrder::Turn::wait() const {
    if (!state_) return;
    std::unique_lock lock(state_->mutex);
    state_->ended_one.wait(lock, [&] { return state_->oldest_open >= number_; });
}

void ChangeOrder::Turn::end() {
    if (!state_) return;
    {
        std::lock_guard lock(state_->mutex);
        state_->ended.insert(number_);
        // Example: oldest_open is 1 and turns 2 and 3 have already ended; ending 1 empties the set
        // and leaves oldest_open at 4.
        while (!state_->ended.empty() && *state_->ended.begin() == state_->oldest_open) {
            state_->ended.erase(state_->ended.begin());
            ++state_->oldest_open;
        }
    }
    state_->ended_one.notify_all();
    state_.reset();
}

}  // namespace quorvane_lib::settings::store
