#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>

#include "error/result.hpp"
#include "library/probe/byte_source.hpp"
#include "library/probe/format.hpp"

namespace quorvane_lib::library::probe {

// Pixel size and, for videos whose container states it, the duration, read from a
// file's headers. Only ever made with both sides non-zero.
struct MediaProbe {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::optional<std::uint64_t> duration_ms;
    friend bool operator==(const MediaProbe&, const MediaProbe&) = default;
};

// Reads a file's size (and duration) from its headers in the given format, never its
// pixels. Never fails: an unreadable or damaged file is logged at Debug and gives none.
std::optional<MediaProbe> probe_file(const std::filesystem::path& path, MediaFormat format);

// The same dispatch on an open source positioned at its start, `length` bytes long.
// Errors are the readers' own (a read, a seek, running out of data, a damaged field).
Result<std::optional<MediaProbe>> probe_source(ByteSource& source, MediaFormat format, std::uint64_t length);

}  // namespace quorvane_lib::library::probe
