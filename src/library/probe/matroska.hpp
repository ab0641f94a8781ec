#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "error/result.hpp"
#include "library/probe/byte_source.hpp"
#include "library/probe/dimensions.hpp"

// The Matroska and WebM reader: picture size from the first video track, duration
// from the segment's Info. The walk stops at the first Cluster, before any media data.
namespace quorvane_lib::library::probe::matroska {

// A damaged file cannot make a list or a walk run longer than this.
inline constexpr std::size_t kElementLimit = 4096;

inline constexpr std::uint32_t kEbmlHeader = 0x1A45DFA3;
inline constexpr std::uint32_t kSegment = 0x18538067;
inline constexpr std::uint32_t kInfo = 0x1549A966;
inline constexpr std::uint32_t kTimecodeScale = 0x2AD7B1;
inline constexpr std::uint32_t kDuration = 0x4489;
inline constexpr std::uint32_t kTracks = 0x1654AE6B;
inline constexpr std::uint32_t kTrackEntry = 0xAE;
inline constexpr std::uint32_t kVideo = 0xE0;
inline constexpr std::uint32_t kPixelWidth = 0xB0;
inline constexpr std::uint32_t kPixelHeight = 0xBA;
inline constexpr std::uint32_t kCluster = 0x1F43B675;

struct Element {
    bool size_known = true;
    std::uint64_t end = 0;  // data start + size, saturating
    std::uint64_t data_start = 0;
    std::uint32_t id = 0;  // marker bits kept, as the ids are usually written
    friend bool operator==(const Element&, const Element&) = default;
};

// One element header at the current position.
Result<Element> read_element(ByteSource& source);

// The elements laid one after another from `start` up to `end`; one of unknown size
// is listed and ends the list.
Result<std::vector<Element>> read_children(ByteSource& source, std::uint64_t start, std::uint64_t end);

Result<std::optional<VideoHeader>> probe(ByteSource& source, std::uint64_t length);

}  // namespace quorvane_lib::library::probe::matroska
