#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "error/result.hpp"
#include "library/probe/byte_source.hpp"
#include "library/probe/dimensions.hpp"

namespace quorvane_lib::library::probe {

// At most this many markers are examined before giving up on a JPEG.
inline constexpr std::uint32_t kJpegMarkerLimit = 512;

// What the segments up to the first frame header say: the size as stored, how the picture is
// turned for display (the EXIF orientation, 1 to 8; 1 when none is given) and where the pieces
// of its colour profile lie.
struct JpegHeader {
    std::uint16_t width = 0;
    std::uint16_t height = 0;
    std::uint16_t orientation = 1;
    // The payload (offset and length) of each APP2 segment that carries an ICC profile piece.
    struct Span {
        std::uint64_t offset = 0;
        std::uint16_t length = 0;
    };
    std::vector<Span> icc_segments;
};

// Walks the JPEG marker chain to the first frame header. Running out of data is an error; a
// stream that is not a JPEG or has no frame header gives none.
Result<std::optional<JpegHeader>> jpeg_header(ByteSource& source);

// The displayed size: an orientation of 5 to 8 (a picture stored turned by a quarter) swaps
// the two sides of the stored one.
Result<std::optional<Dimensions>> jpeg_dimensions(ByteSource& source);

// The Orientation tag of the first image directory of an APP1 EXIF payload.
std::optional<std::uint16_t> exif_orientation(std::span<const std::uint8_t> payload);

}  // namespace quorvane_lib::library::probe
