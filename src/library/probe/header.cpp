/*
 * Reads the picture size from the fixed header of PNG, GIF, WebP and BMP files. header_dimensions
 * dispatches on the format to one reader each. Every reader first checks that the span is long
 * enough for the offsets it loads, since the endian loads do no checking.
 */
#include "library/probe/header.hpp"

#include <algorithm>
#include <string_view>

#include "library/probe/endian.hpp"

namespace quorvane_lib::library::probe {

namespace {

using Bytes = std::span<const std::uint8_t>;

bool text_at(Bytes bytes, std::size_t offset, std::string_view text) {
    if (bytes.size() < offset + text.size()) return false;
    return std::equal(text.begin(), text.end(), bytes.begin() + static_cast<std::ptrdiff_t>(offset),
                      [](char a, std::uint8_t b) { return static_cast<std::uint8_t>(a) == b; });
}

// |value| of a signed 32-bit field. The magnitude of -2^31 does not fit a signed
// 32-bit integer, so negate in unsigned arithmetic, where it is exactly 2^31.
std::uint32_t magnitude(std::uint32_t raw) {
    // For example, raw 0xFFFFFF00 (-256) gives 256, and 0x80000000 gives 0x80000000.
    return (raw & 0x8000'0000u) != 0 ? ~raw + 1u : raw;
}

std::optional<Dimensions> png(Bytes b) {
    if (b.size() < 24 || !text_at(b, 12, "IHDR")) return std::nullopt;
    // The IHDR chunk follows the 8-byte signature, with width and height big-endian at 16 and 20.
    return Dimensions{endian::be32(b, 16), endian::be32(b, 20)};
}

std::optional<Dimensions> gif(Bytes b) {
    if (b.size() < 10) return std::nullopt;
    return Dimensions{endian::le16(b, 6), endian::le16(b, 8)};
}

std::optional<Dimensions> webp(Bytes b) {
    if (b.size() < 16) return std::nullopt;
    if (text_at(b, 12, "VP8X")) {
        if (b.size() < 30) return std::nullopt;
        // The extended header stores each side minus one in 24 bits, so a stored 0 means 1 pixel.
        return Dimensions{endian::le24(b, 24) + 1, endian::le24(b, 27) + 1};
    }
    if (text_at(b, 12, "VP8L")) {
        if (b.size() < 25 || b[20] != 0x2F) return std::nullopt;
        const std::uint32_t bits = endian::le32(b, 21);
        // Lossless: after the 0x2F signature byte come 14 bits of width, then 14 of height, each
        // stored minus one.
        return Dimensions{(bits & 0x3FFF) + 1, ((bits >> 14) & 0x3FFF) + 1};
    }
    if (text_at(b, 12, "VP8 ")) {
        if (b.size() < 30 || b[23] != 0x9D || b[24] != 0x01 || b[25] != 0x2A) return std::nullopt;
        // Lossy: after the 9D 01 2A start code, the top two bits of each 16-bit side are a scale
        // and are masked off.
        return Dimensions{endian::le16(b, 26) & 0x3FFFu, endian::le16(b, 28) & 0x3FFFu};
    }
    return std::nullopt;
}

std::optional<Dimensions> bmp(Bytes b) {
    if (b.size() < 18) return std::nullopt;
    if (endian::le32(b, 14) == 12) {  // the old OS/2 core header with 16-bit sides
        if (b.size() < 22) return std::nullopt;
        return Dimensions{endian::le16(b, 18), endian::le16(b, 20)};
    }
    if (b.size() < 26) return std::nullopt;
    // A negative height marks a top-down bitmap; its size is the magnitude.
    return Dimensions{magnitude(endian::le32(b, 18)), magnitude(endian::le32(b, 22))};
}

}  // namespace

std::optional<Dimensions> header_dimensions(MediaFormat format, std::span<const std::uint8_t> bytes) {
    switch (format) {
        case MediaFormat::Png: return png(bytes);
        case MediaFormat::Gif: return gif(bytes);
        case MediaFormat::Webp: return webp(bytes);
        case MediaFormat::Bmp: return bmp(bytes);
        default: return std::nullopt;
    }
}

}  // namespace quorvane_lib::library::probe
