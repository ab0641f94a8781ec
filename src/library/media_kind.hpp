#pragma once

#include <cstdint>
#include <string_view>

namespace quorvane_lib::library {

// Whether a catalogue item is a still picture or a moving one. The numbers are the
// stored values; the texts are the catalogue column's and the page's.
enum class MediaKind : std::uint8_t { Image = 0, Video = 1 };

constexpr std::string_view wire_name(MediaKind kind) { return kind == MediaKind::Image ? "image" : "video"; }

}  // namespace quorvane_lib::library
