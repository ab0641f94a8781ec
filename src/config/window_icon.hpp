#pragma once

#include <array>
#include <cstdint>

namespace quorvane_lib::config {

inline constexpr int kWindowIconSize = 32;

// The default window icon: 32 × 32 pixels of 8-bit RGBA, rows top to bottom.
const std::array<std::uint8_t, 4096>& default_window_icon();

}  // namespace quorvane_lib::config
