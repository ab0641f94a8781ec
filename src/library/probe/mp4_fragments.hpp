#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "error/result.hpp"
#include "library/probe/byte_source.hpp"
#include "library/probe/mp4.hpp"

// The length of a fragmented ISO base media movie told by its fragments: where no
// movie-extends header states the whole, the movie header covers only the samples before
// the first fragment (1.2 s of a 10 s clip, or nothing at all).
namespace quorvane_lib::library::probe::mp4 {

// No walk over the fragments reads more box headers than this, nor more bytes of
// per-sample tables than the second; a walk that would is not measured at all.
inline constexpr std::size_t kFragmentBoxLimit = 65536;
inline constexpr std::uint64_t kSampleTableBytesLimit = 16u << 20;

enum class FragmentWalk : std::uint8_t {
    NoFragments,  // nothing follows the movie box: the movie header is the whole
    Measured,     // every fragment was read
    Unmeasured,   // a limit was hit, or a fragment was damaged: no length, never a partial one
};

struct FragmentsLength {
    FragmentWalk walk = FragmentWalk::NoFragments;
    // From the start to the end of the last sample of the longest track; none when that
    // cannot be told in milliseconds.
    std::optional<std::uint64_t> milliseconds;
    friend bool operator==(const FragmentsLength&, const FragmentsLength&) = default;
};

// Reads the tracks among `moov_children` (their ids, media timescales and the durations of
// their samples inside moov, with the track-extends defaults of mvex), then every movie
// fragment from `moov_end` to `length`: each track fragment's decode time, when stated,
// and the durations of its runs. Only box headers and small boxes are read.
Result<FragmentsLength> fragments_length(ByteSource& source, const std::vector<BoxHeader>& moov_children,
                                         std::uint64_t moov_end, std::uint64_t length);

}  // namespace quorvane_lib::library::probe::mp4
