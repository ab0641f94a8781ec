#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "error/result.hpp"
#include "library/probe/byte_source.hpp"
#include "library/probe/dimensions.hpp"

namespace quorvane_lib::library::probe {

// At most this many markers are examined before giving up on a JPEG.
inline constexpr std::uint32_t kJpegMarkerLimit = 512;

// Walks the JPEG marker chain to the first frame header. An EXIF orientation of 5 to 8
// seen before it (a picture stored turned by a quarter) swaps the two sides. Running out
// of data is an error; a stream that is not a JPEG or has no frame header gives none.
Result<std::optional<Dimensions>> jpeg_dimensions(ByteSource& source);

// The Orientation tag of the first image directory of an APP1 EXIF payload.
std::optional<std::uint16_t> exif_orientation(std::span<const std::uint8_t> payload);

}  // namespace quorvane_lib::library::probe
