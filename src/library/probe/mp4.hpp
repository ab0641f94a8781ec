#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "error/result.hpp"
#include "library/probe/byte_source.hpp"
#include "library/probe/dimensions.hpp"

// The ISO base media reader (MP4, MOV): picture size from the track headers, duration
// from the movie header, or for a fragmented movie from its movie-extends header. Boxes are reached by seeking; media data is never read.
namespace quorvane_lib::library::probe::mp4 {

// A damaged file cannot make a box walk run longer than this.
inline constexpr std::size_t kBoxLimit = 4096;

struct BoxHeader {
    std::uint64_t payload_start = 0;  // just after the box header
    std::uint64_t payload_end = 0;
    std::array<char, 4> type{};
    friend bool operator==(const BoxHeader&, const BoxHeader&) = default;
};

// The boxes laid one after another from `start` up to `end`.
Result<std::vector<BoxHeader>> read_boxes(ByteSource& source, std::uint64_t start, std::uint64_t end);

// The largest picture among the tracks of the first moov box, with the movie's duration.
Result<std::optional<VideoHeader>> probe(ByteSource& source, std::uint64_t length);

}  // namespace quorvane_lib::library::probe::mp4
