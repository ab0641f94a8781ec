#pragma once
// The desktop-background window: the carousel's drifting images as a live desktop picture, one
// borderless window over every display, below all other windows, on every workspace, letting
// every click through and never taking the focus. Switched from the tray and, at a login-item
// start, by the "desktopBackgroundOnStartup" setting.

#include <cstdint>
#include <functional>
#include <vector>

#include "error/result.hpp"
#include "framework/app.hpp"

namespace quorvane_lib::window::desktop {

struct Frame {
    std::int32_t x, y;
    std::uint32_t width, height;
    friend bool operator==(const Frame&, const Frame&) = default;
};

/// The rectangle spanning every monitor, computed in 64 bits; each side clamped to the unsigned
/// 32-bit range and at least 1. `monitors` must not be empty.
Frame spanning_frame(const std::vector<framework::Monitor>& monitors);

/// Opens the window unless it is open. When a step after its creation fails the window is
/// destroyed again, so the desktop background is on exactly while its window is shown.
Result<void> open(const framework::AppHandle& app);

/// Opens the window, or destroys the open one and reports the state off.
Result<void> toggle(const framework::AppHandle& app);

/// Tells the tray and every window ("desktop-background-changed") whether the window is now open.
void report_state(const framework::AppHandle& app, bool on);

/// Where the tray learns the state; set by the tray when it exists.
struct TrayStateHook {
    std::function<void(const framework::AppHandle&, bool on)> set_desktop_state;
};

}  // namespace quorvane_lib::window::desktop
