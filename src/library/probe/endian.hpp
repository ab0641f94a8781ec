/*
 * Fixed-width unsigned loads from a byte span in either byte order. Each is built in a 64-bit loop
 * and narrowed by the named helpers to 16 or 32 bits.
 */
#pragma once

#include <cstdint>
#include <span>

// Fixed-width loads from a byte span. The caller has checked that offset + width
// lies within the span; these do no checking of their own.
namespace quorvane_lib::library::probe::endian {

template <std::size_t Width>
constexpr std::uint64_t load_be(std::span<const std::uint8_t> bytes, std::size_t offset) {
    std::uint64_t value = 0;
    // Earlier bytes land higher: bytes 12 34 give 0x1234.
    for (std::size_t i = 0; i < Width; ++i) value = (value << 8) | bytes[offset + i];
    return value;
}

template <std::size_t Width>
constexpr std::uint64_t load_le(std::span<const std::uint8_t> bytes, std::size_t offset) {
    std::uint64_t value = 0;
    // Walks from the last byte down, so the first byte ends lowest: bytes 12 34 56 through le24
    // give 0x563412.
    for (std::size_t i = Width; i > 0; --i) value = (value << 8) | bytes[offset + i - 1];
    return value;
}

constexpr std::uint16_t be16(std::span<const std::uint8_t> b, std::size_t at) {
    return static_cast<std::uint16_t>(load_be<2>(b, at));
}
constexpr std::uint32_t be32(std::span<const std::uint8_t> b, std::size_t at) {
    return static_cast<std::uint32_t>(load_be<4>(b, at));
}
constexpr std::uint16_t le16(std::span<const std::uint8_t> b, std::size_t at) {
    return static_cast<std::uint16_t>(load_le<2>(b, at));
}
// Three bytes, as WebP's extended header stores its sides; the result never exceeds 0xFFFFFF.
constexpr std::uint32_t le24(std::span<const std::uint8_t> b, std::size_t at) {
    return static_cast<std::uint32_t>(load_le<3>(b, at));
}
constexpr std::uint32_t le32(std::span<const std::uint8_t> b, std::size_t at) {
    return static_cast<std::uint32_t>(load_le<4>(b, at));
}

}  // namespace quorvane_lib::library::probe::endian
