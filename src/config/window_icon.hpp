#pragma once

#include <array>
#include <cstdint>

namespace quorvane_lib::config {

inline constexpr int kWindowIconSize = 32;

// The default window icon, which the About panel shows too: the program's own 32 × 32 icon of
// share/icons, compiled in (tools/embed_icon writes the definition when the program is built), as
// 8-bit RGBA, rows top to bottom.
const std::array<std::uint8_t, 4096>& default_window_icon();

}  // namespace quorvane_lib::config
