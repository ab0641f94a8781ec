#pragma once

#include "command/registry.hpp"

namespace quorvane_lib::app {

// "window_set_fullscreen": the calling window's full-screen state.
void wire_window(command::Registry& registry);

}  // namespace quorvane_lib::app
