#pragma once
// The carousel window: opened from the library's toolbar ("carousel_open") or the tray; while it
// is in full screen the display is kept awake.

#include "command/registry.hpp"
#include "error/result.hpp"
#include "framework/app.hpp"
#include "framework/backend.hpp"

namespace quorvane_lib::window::carousel {

/// Brings an existing carousel to the front, or builds one.
Result<void> show(const framework::AppHandle& app);

/// Acts for the carousel window only: a resize asks whether it is in full screen and switches
/// keep-awake to match (a failing query counts as not full screen); its destruction switches it off.
void on_window_event(const framework::Window& window, const framework::WindowEvent& event);

/// Wires "carousel_open".
void wire(command::Registry& registry);

}  // namespace quorvane_lib::window::carousel
