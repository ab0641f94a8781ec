#include "app/updates/settle.hpp"

#include <algorithm>

#include "framework/updater/handover.hpp"

namespace quorvane_lib::app::updates {
namespace {

using Clock = std::chrono::steady_clock;

// How often the main loop is asked to run something while the program settles.
constexpr std::chrono::milliseconds kBeat{250};

// Runs nothing on the main thread and waits for it: true when the loop ran it, false once the
// loop has stopped. A loop that is stuck keeps this waiting, and the waiting program gives up.
bool main_loop_turns(const framework::AppHandle& app) {
    auto turned = app.run_on_main([] {});
    return turned.get().has_value();
}

}  // namespace

Settling::Settling(framework::AppHandle app, framework::UniqueFd channel, std::chrono::milliseconds settle)
    : channel_(std::move(channel)), thread_([this, app = std::move(app), settle] { watch(app, settle); }) {}

Settling::~Settling() {
    stop();
}

void Settling::stop() {
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) thread_.join();
}

void Settling::ended(int status) {
    stop();
    if (status == 0 && turned_ && !confirmed_) confirmed_ = framework::updater::confirm(channel_);
}

bool Settling::stopping(std::chrono::milliseconds wait) {
    std::unique_lock lock(mutex_);
    return wake_.wait_for(lock, wait, [this] { return stop_; });
}

void Settling::watch(framework::AppHandle app, std::chrono::milliseconds settle) {
    // Counted from the first turn: start-up (setup, the first window) is over by then.
    if (!main_loop_turns(app)) return;
    turned_ = true;
    const auto settled = Clock::now() + settle;
    while (Clock::now() < settled) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(settled - Clock::now());
        if (stopping(std::min(kBeat, left))) return;
        if (!main_loop_turns(app)) return;
    }
    confirmed_ = framework::updater::confirm(channel_);
}

}  // namespace quorvane_lib::app::updates
