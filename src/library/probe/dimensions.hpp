#pragma once

#include <cstdint>
#include <optional>

namespace quorvane_lib::library::probe {

// A picture size as a reader found it; either side may still be 0.
struct Dimensions {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    friend bool operator==(const Dimensions&, const Dimensions&) = default;
};

// What a video reader found: the picture size and, where the container states it,
// the duration in milliseconds.
struct VideoHeader {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::optional<std::uint64_t> duration_ms;
    friend bool operator==(const VideoHeader&, const VideoHeader&) = default;
};

}  // namespace quorvane_lib::library::probe
