#pragma once

#include "app/commands/registry.hpp"

namespace quorvane_lib::app::commands {

// "window_set_fullscreen": the calling window's full-screen state.
void wire_window(Registry& registry);

}  // namespace quorvane_lib::app::commands
