#pragma once

// A stand-in for the desktop's inhibitor that counts the locks taken and the locks still held.
// Header-only.

#include <atomic>
#include <memory>

#include "platform/keep_awake.hpp"

namespace quorvane_test {

class CountingInhibitor {
public:
    quorvane_lib::platform::keep_awake::Taker taker() const {
        return [counts = counts_](std::stop_token) -> quorvane_lib::platform::keep_awake::Taken {
            ++counts->taken;
            return std::make_unique<Held>(counts);
        };
    }
    int taken() const { return counts_->taken; }
    int held() const { return counts_->held; }

private:
    struct Counts {
        std::atomic<int> taken{0};
        std::atomic<int> held{0};
    };
    struct Held final : quorvane_lib::platform::keep_awake::Lock {
        explicit Held(std::shared_ptr<Counts> c) : counts(std::move(c)) { ++counts->held; }
        ~Held() override { --counts->held; }
        std::shared_ptr<Counts> counts;
    };
    std::shared_ptr<Counts> counts_ = std::make_shared<Counts>();
};

}  // namespace quorvane_test
