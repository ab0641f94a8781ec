/*
 * Checks header_dimensions on hand-built PNG, GIF, WebP and BMP headers, with one table row per
 * rule or length limit. Each builder lays out the fixed fields a reader needs. first() cuts a
 * built header so that rows can pin the shortest input that still yields a size. JPEG and AVI tags
 * must give nullopt even for valid PNG bytes.
 */
#include "library/probe/header.hpp"

#include <gtest/gtest.h>

#include "library/probe/bytes.hpp"

namespace quorvane_lib::library::probe {
namespace {

using namespace quorvane_test::bytes;

// Signature (8 bytes), chunk length 13 (4), type IHDR (4), then big-endian width and height (4
// each). The sides end at byte 24, so a 24-byte cut still reads and a 23-byte cut does not. Byte
// 12 is the first letter of IHDR.
Bytes png(std::uint32_t width, std::uint32_t height) {
    return cat({raw({0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A}), be32(13), text("IHDR"), be32(width), be32(height),
                raw({8, 6, 0, 0, 0})});
}
// The six signature bytes are followed by the little-endian 16-bit width and height, which end at
// byte 10; the 9-byte cut therefore gives no size.
Bytes gif(std::uint16_t width, std::uint16_t height) {
    return cat({text("GIF89a"), le16(width), le16(height), raw({0, 0, 0})});
}
// Each side is stored minus one in 24 bits, so 1919 reads as 1920 and 0xFFFFFF reads as 0x1000000.
Bytes vp8x(std::uint32_t width_minus_1, std::uint32_t height_minus_1) {
    return riff("WEBP", chunk("VP8X", cat({raw({0x10, 0, 0, 0}), le24(width_minus_1), le24(height_minus_1)})));
}
Bytes vp8l(int signature, std::uint32_t width, std::uint32_t height) {
    // Width minus one fills bits 0–13, height minus one fills bits 14–27, and bit 28 is set. For
    // 400 × 301 that gives 399 | 300 << 14 | 1 << 28. A side of 16384 stores 16383, the largest
    // 14-bit value.
    const std::uint32_t bits = (width - 1) | ((height - 1) << 14) | (1u << 28);
    return riff("WEBP", chunk("VP8L", cat({raw({signature}), le32(bits), zeros(8)})));
}
// Three frame-tag bytes, then start code 9D 01 start_code_last, then 16-bit sides. The reader
// drops the top two bits of each side, so 0xC000 | 640 still reads as 640.
Bytes vp8(std::uint16_t width_field, std::uint16_t height_field, int start_code_last = 0x2A) {
    return riff("WEBP", chunk("VP8 ", cat({raw({0x50, 0x01, 0x00, 0x9D, 0x01, start_code_last}), le16(width_field),
                                           le16(height_field), zeros(8)})));
}
Bytes bmp_info(std::uint32_t width, std::uint32_t height) {
    // Header size 40 sits at offset 14, followed by signed 32-bit width and height at offsets 18
    // and 22, so a 25-byte cut lacks the height. A negative side reads as its magnitude.
    return cat({text("BM"), le32(122), le32(0), le32(122), le32(40), le32(width), le32(height), le16(1), le16(24),
                zeros(24)});
}
Bytes bmp_core(std::uint16_t width, std::uint16_t height) {
    // Header size 12, with 16-bit width and height at offsets 18 and 20 that end at byte 22.
    return cat({text("BM"), le32(32), le32(0), le32(26), le32(12), le16(width), le16(height), le16(1), le16(24)});
}
// n must not exceed b.size().
Bytes first(const Bytes& b, std::size_t n) { return Bytes(b.begin(), b.begin() + static_cast<long>(n)); }

TEST(HeaderDimensions, EachFormatAndItsLimits) {
    using F = MediaFormat;
    struct Case {
        const char* name;
        MediaFormat format;
        Bytes bytes;
        std::optional<Dimensions> expected;
    } cases[] = {
        {"png", F::Png, png(1920, 1080), Dimensions{1920, 1080}},
        {"png_wide_sides", F::Png, png(0x80000000u, 0xFFFFFFFFu), Dimensions{0x80000000u, 0xFFFFFFFFu}},
        {"png_23_bytes", F::Png, first(png(10, 10), 23), std::nullopt},
        {"png_24_bytes", F::Png, first(png(10, 10), 24), Dimensions{10, 10}},
        {"png_first_chunk_not_ihdr", F::Png, [] { auto b = png(1, 1); b[12] = 'i'; return b; }(), std::nullopt},
        {"gif", F::Gif, gif(320, 200), Dimensions{320, 200}},
        {"gif_zero_screen", F::Gif, gif(0, 0), Dimensions{0, 0}},
        {"gif_9_bytes", F::Gif, first(gif(1, 1), 9), std::nullopt},
        {"webp_vp8x", F::Webp, vp8x(1919, 1079), Dimensions{1920, 1080}},
        {"webp_vp8x_1x1", F::Webp, vp8x(0, 0), Dimensions{1, 1}},
        {"webp_vp8x_largest", F::Webp, vp8x(0xFFFFFF, 0xFFFFFF), Dimensions{0x1000000, 0x1000000}},
        {"webp_vp8x_29_bytes", F::Webp, first(vp8x(1, 1), 29), std::nullopt},
        {"webp_vp8l", F::Webp, vp8l(0x2F, 400, 301), Dimensions{400, 301}},
        {"webp_vp8l_largest", F::Webp, vp8l(0x2F, 16384, 16384), Dimensions{16384, 16384}},
        {"webp_vp8l_signature_wrong", F::Webp, vp8l(0x2E, 400, 301), std::nullopt},
        {"webp_vp8l_24_bytes", F::Webp, first(vp8l(0x2F, 4, 4), 24), std::nullopt},
        {"webp_vp8", F::Webp, vp8(640, 480), Dimensions{640, 480}},
        {"webp_vp8_scale_bits_dropped", F::Webp, vp8(0xC000 | 640, 0x4000 | 480), Dimensions{640, 480}},
        {"webp_vp8_start_code_wrong", F::Webp, vp8(640, 480, 0x2B), std::nullopt},
        {"webp_unknown_chunk", F::Webp, riff("WEBP", chunk("ALPH", zeros(20))), std::nullopt},
        {"webp_15_bytes", F::Webp, first(vp8x(1, 1), 15), std::nullopt},
        {"bmp_info_header", F::Bmp, bmp_info(800, 600), Dimensions{800, 600}},
        {"bmp_top_down", F::Bmp, bmp_info(800, static_cast<std::uint32_t>(-600)), Dimensions{800, 600}},
        {"bmp_negative_width", F::Bmp, bmp_info(static_cast<std::uint32_t>(-5), 7), Dimensions{5, 7}},
        // The magnitude of the smallest 32-bit value does not fit a signed 32-bit integer.
        {"bmp_height_int32_min", F::Bmp, bmp_info(800, 0x80000000u), Dimensions{800, 0x80000000u}},
        {"bmp_core_header", F::Bmp, bmp_core(64, 48), Dimensions{64, 48}},
        {"bmp_core_21_bytes", F::Bmp, first(bmp_core(64, 48), 21), std::nullopt},
        {"bmp_core_22_bytes", F::Bmp, first(bmp_core(64, 48), 22), Dimensions{64, 48}},
        {"bmp_info_25_bytes", F::Bmp, first(bmp_info(8, 8), 25), std::nullopt},
        {"bmp_17_bytes", F::Bmp, first(bmp_info(8, 8), 17), std::nullopt},
        {"jpeg_is_not_a_header_format", F::Jpg, png(1, 1), std::nullopt},
        {"video_is_not_a_header_format", F::Avi, png(1, 1), std::nullopt},
    };
    // The row name goes into the failure message, and every row runs even after an earlier one
    // fails.
    for (const Case& c : cases) EXPECT_EQ(header_dimensions(c.format, c.bytes), c.expected) << c.name;
}

}  // namespace
}  // namespace quorvane_lib::library::probe
