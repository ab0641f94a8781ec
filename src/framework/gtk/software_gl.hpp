#pragma once

#include <string_view>
#include <vector>

namespace quorvane_lib::framework::gtk {

// Whether GL on this machine can only be drawn by a software rasteriser (no GPU, or none with a
// driver): every device EGL lists is a software one. False when EGL lists none or cannot say, so a
// machine with a GPU is never taken for one without. Asks the devices only; no driver is loaded.
bool gl_renders_in_software();

// Without a GPU the engine's GL is Mesa's software rasteriser, and the engine still paints the
// page's layers through it, which costs more than painting on the CPU does (a drifting carousel
// repainted every step took a core; on the CPU about two thirds of that, and pictures not held as
// textures leave the page process smaller). So then the page processes started from now
// on are told to paint on the CPU, unless the user chose for themselves; with a GPU the engine's
// own choice stands. Sets the environment: call before any other thread runs.
void paint_pages_on_cpu_without_gpu();

// The same judgement over each device's extension string; apart for tests.
bool only_software_gl_devices(const std::vector<std::string_view>& device_extensions);

}  // namespace quorvane_lib::framework::gtk
