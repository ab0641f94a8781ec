#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "library/probe/dimensions.hpp"

namespace quorvane_lib::library::probe {

// How many leading bytes the AVI reader looks at.
inline constexpr std::size_t kAviHeaderLength = 4096;

// Picture size and duration from the main AVI header (avih) within the first bytes.
std::optional<VideoHeader> avi_dimensions(std::span<const std::uint8_t> bytes);

}  // namespace quorvane_lib::library::probe
