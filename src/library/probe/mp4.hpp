#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "error/result.hpp"
#include "library/probe/byte_source.hpp"
#include "library/probe/dimensions.hpp"

// The ISO base media reader (MP4, MOV): picture size from the track headers, duration
// from the movie header, or for a fragmented movie from its movie-extends header or else
// its fragments. Boxes are reached by seeking; media data is never read.
namespace quorvane_lib::library::probe::mp4 {

// A damaged file cannot make a box walk run longer than this.
inline constexpr std::size_t kBoxLimit = 4096;

struct BoxHeader {
    std::uint64_t payload_start = 0;  // just after the box header
    std::uint64_t payload_end = 0;
    std::array<char, 4> type{};
    friend bool operator==(const BoxHeader&, const BoxHeader&) = default;
};

bool is_type(const BoxHeader& box, std::string_view type);

// The box whose header starts at `position`, its payload cut at `end`; none where a walk
// must stop (less than a header left, or a size too small for the header). The next box
// starts at its payload end.
Result<std::optional<BoxHeader>> read_box(ByteSource& source, std::uint64_t position, std::uint64_t end);

// The boxes laid one after another from `start` up to `end`.
Result<std::vector<BoxHeader>> read_boxes(ByteSource& source, std::uint64_t start, std::uint64_t end);

// The timescale and duration of a movie header (mvhd) or a track's media header (mdhd),
// which begin alike.
struct TimeHeader {
    std::uint8_t version = 0;
    std::uint32_t timescale = 0;
    std::uint64_t duration = 0;
};
Result<TimeHeader> read_time_header(ByteSource& source, const BoxHeader& box);

// duration × 1000 ÷ timescale, truncated; none for timescale 0 or a result beyond 64 bits.
std::optional<std::uint64_t> to_milliseconds(std::uint64_t duration, std::uint32_t timescale);

// The largest picture among the tracks of the first moov box, with the movie's duration.
Result<std::optional<VideoHeader>> probe(ByteSource& source, std::uint64_t length);

}  // namespace quorvane_lib::library::probe::mp4
