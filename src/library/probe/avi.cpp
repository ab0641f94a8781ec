/*
 * Reads the picture size and duration from the main AVI header. It checks for the RIFF/AVI form,
 * then searches byte by byte for the first "avih" tag within the leading kAviHeaderLength bytes,
 * and reads fixed offsets after that tag.
 */
#include "library/probe/avi.hpp"

#include <algorithm>
#include <string_view>

#include "library/probe/endian.hpp"

namespace quorvane_lib::library::probe {

namespace {

bool text_at(std::span<const std::uint8_t> bytes, std::size_t offset, std::string_view text) {
    return std::equal(text.begin(), text.end(), bytes.begin() + static_cast<std::ptrdiff_t>(offset),
                      [](char a, std::uint8_t b) { return static_cast<std::uint8_t>(a) == b; });
}

}  // namespace

std::optional<VideoHeader> avi_dimensions(std::span<const std::uint8_t> all) {
    const auto bytes = all.first(std::min(all.size(), kAviHeaderLength));
    const std::size_t n = bytes.size();
    // The 12-byte minimum covers both tags; this text_at does no bounds check of its own, so each
    // call needs one first.
    if (n < 12 || !text_at(bytes, 0, "RIFF") || !text_at(bytes, 8, "AVI ")) return std::nullopt;

    std::size_t p = 0;
    while (p + 4 <= n && !text_at(bytes, p, "avih")) ++p;
    // The last field read starts at p + 44, so the tag must have 48 bytes behind its start.
    if (p + 4 > n || p + 48 > n) return std::nullopt;

    const std::uint64_t micros_per_frame = endian::le32(bytes, p + 8);
    const std::uint64_t total_frames = endian::le32(bytes, p + 24);
    VideoHeader header{endian::le32(bytes, p + 40), endian::le32(bytes, p + 44), std::nullopt};
    // Two 32-bit factors: the product always fits 64 bits.
    const std::uint64_t micros = micros_per_frame * total_frames;
    // Under one millisecond, the duration stays unset. For example, 40000 µs per frame times 250
    // frames gives 10000 ms.
    if (micros >= 1000) header.duration_ms = micros / 1000;
    return header;
}

}  // namespace quorvane_lib::library::probe
