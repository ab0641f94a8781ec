#pragma once

// Waits for work another thread finishes: whether `condition` comes true within a bound that is
// only there to end a hang. Header-only.

#include <chrono>
#include <functional>
#include <thread>

namespace quorvane_test {

inline bool eventually(const std::function<bool()>& condition,
                       std::chrono::milliseconds bound = std::chrono::seconds(10)) {
    const auto end = std::chrono::steady_clock::now() + bound;
    while (std::chrono::steady_clock::now() < end) {
        if (condition()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return condition();
}

}  // namespace quorvane_test
