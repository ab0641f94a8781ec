#include "platform/keep_awake.hpp"

#include <pthread.h>

#include <exception>

#include "logging/log.hpp"

namespace quorvane_lib::platform::keep_awake {

namespace {

constexpr std::string_view target = "quorvane_lib::platform::keep_awake";

// Nothing thrown crosses the worker's edge: it counts as a refusal.
Taken take(const Taker& taker, std::stop_token stop) {
    if (!taker) return std::string("no way to keep the display awake");
    try {
        return taker(std::move(stop));
    } catch (const std::exception& error) {
        return std::string(error.what());
    } catch (...) {
        return std::string("unknown error");
    }
}

}  // namespace

KeepAwake::KeepAwake(Taker taker) : taker_(std::move(taker)) {}

KeepAwake::~KeepAwake() {
    set(false);
    // Ends a call still waiting for the desktop; a lock it brings is let go on the way out.
    if (worker_.joinable()) {
        worker_.request_stop();
        worker_.join();
    }
}

void KeepAwake::set(bool on) {
    std::unique_ptr<Lock> released;
    {
        std::lock_guard lock(mutex_);
        wanted_ = on;
        if (!on) {
            released = std::move(lock_);
        } else if (!lock_ && !asking_) {
            asking_ = true;
            if (!worker_.joinable()) worker_ = std::jthread([this](std::stop_token stop) { ask(stop); });
            wake_.notify_one();
        }
    }
    // `released` lets go here, outside the mutex; letting go does not wait for the desktop.
}

bool KeepAwake::held() const {
    std::lock_guard lock(mutex_);
    return lock_ != nullptr;
}

void KeepAwake::ask(std::stop_token stop) {
    pthread_setname_np(pthread_self(), "keep-awake");
    std::unique_lock lock(mutex_);
    while (wake_.wait(lock, stop, [&] { return asking_; }) && !stop.stop_requested()) {
        lock.unlock();
        auto taken = take(taker_, stop);
        lock.lock();
        asking_ = false;
        if (auto* granted = std::get_if<std::unique_ptr<Lock>>(&taken)) {
            if (wanted_ && !stop.stop_requested()) {
                lock_ = std::move(*granted);
                continue;
            }
            // Switched off while the desktop was answering: the late grant is let go at once.
            lock.unlock();
            granted->reset();
            lock.lock();
            continue;
        }
        if (stop.stop_requested()) break;  // the ending program cut the call short; nothing refused
        lock.unlock();
        logging::warn(target, "无法阻止系统休眠：{}", std::get<std::string>(taken));
        lock.lock();
    }
}

}  // namespace quorvane_lib::platform::keep_awake
