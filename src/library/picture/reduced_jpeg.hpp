#pragma once

// Smaller copies of large photos for the grid and the drifting columns, which show them a few
// hundred pixels wide: the engine would otherwise decode every 12-megapixel picture in full
// (46 MiB of pixels each) and draw it through software GL on a machine without a GPU.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace quorvane_lib::library::picture {

// The largest longer side a caller may ask for; beyond it the original is as good.
inline constexpr unsigned kLargestFit = 4096;

// A JPEG of `file`'s picture whose longer side is at least `fit` pixels, turned upright (the
// original's EXIF orientation applied to the pixels) and carrying the original's colour
// profile. The JPEG decoder scales by eighths while it decodes, so the result is at most twice
// as large as asked. None when the original is no smaller than that, is not a baseline or
// progressive JPEG in a colour space this can convert, is damaged in any way (the original
// then goes out as it is and the page judges it), or would take more memory than is sensible.
std::optional<std::string> reduced_jpeg(std::span<const std::uint8_t> file, unsigned fit);

// Photos ("image/jpeg") are the pictures that come large; every other type goes out as it is.
bool reducible_type(std::string_view content_type);

}  // namespace quorvane_lib::library::picture
