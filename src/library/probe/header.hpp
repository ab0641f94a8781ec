#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "library/probe/dimensions.hpp"
#include "library/probe/format.hpp"

namespace quorvane_lib::library::probe {

// How many leading bytes the PNG, GIF, WebP and BMP readers need at most.
inline constexpr std::size_t kHeaderLength = 64;

// The picture size stated in the first bytes of a PNG, GIF, WebP or BMP file. Any other
// format, or bytes that do not hold the expected header, give none.
std::optional<Dimensions> header_dimensions(MediaFormat format, std::span<const std::uint8_t> bytes);

}  // namespace quorvane_lib::library::probe
