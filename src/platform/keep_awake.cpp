#include "platform/keep_awake.hpp"

#include "logging/log.hpp"

namespace quorvane_lib::platform::keep_awake {

namespace {

constexpr std::string_view target = "quorvane_lib::platform::keep_awake";

}  // namespace

KeepAwake::KeepAwake(Taker taker) : taker_(std::move(taker)) {}

KeepAwake::~KeepAwake() {
    set(false);
}

void KeepAwake::set(bool on) {
    std::lock_guard lock(mutex_);
    if (!on) {
        lock_.reset();
        return;
    }
    if (lock_) return;
    auto taken = taker_ ? taker_() : Taken(std::string("no way to keep the display awake"));
    if (auto* refused = std::get_if<std::string>(&taken)) {
        logging::warn(target, "无法阻止系统休眠：{}", *refused);
        return;
    }
    lock_ = std::move(std::get<std::unique_ptr<Lock>>(taken));
}

bool KeepAwake::held() const {
    std::lock_guard lock(mutex_);
    return lock_ != nullptr;
}

}  // namespace quorvane_lib::platform::keep_awake
