/*
 * Tests jpeg_dimensions, which walks JPEG markers from a SpanSource, and exif_orientation, which
 * reads the orientation tag from an APP1 payload. run_jpeg folds the walk's result into an
 * Outcome: an error, a size, or no size without an error. The marker rows assemble streams from
 * soi(), segment() and frame(). They check which markers end the walk, when an EXIF orientation
 * swaps the sides, and where the 512-marker limit falls. The EXIF rows patch single bytes of a
 * good block, one directory rule each.
 */
#include "library/probe/jpeg.hpp"

#include <gtest/gtest.h>

#include "library/probe/bytes.hpp"

namespace quorvane_lib::library::probe {
namespace {

using namespace quorvane_test::bytes;

// What a reader gave: a size, none, or an error.
struct Outcome {
    // Set only when the reader itself failed, as on empty or cut-off input; a well-formed stream
    // without a frame leaves it false.
    bool error = false;
    std::optional<Dimensions> size;
};

// A failed result maps to {true, nullopt}; a success copies its optional size, which may still be
// empty.
Outcome run_jpeg(const Bytes& bytes) {
    SpanSource source(bytes);
    auto result = jpeg_dimensions(source);
    if (!result) return {true, std::nullopt};
    return {false, *result};
}

// An APP1 (0xE1) segment whose EXIF block carries the given orientation, written big- or
// little-endian.
Bytes app1(std::uint16_t orientation, bool little_endian = false) {
    return segment(0xE1, exif(orientation, little_endian));
}

// After SOI come count comment (0xFE) segments and then the frame, making the frame marker count +
// 1. So 511 puts it 512th, which is still read, and 512 puts it 513th, beyond the limit.
Bytes markers_then_frame(int count) {
    Bytes out = soi();
    for (int i = 0; i < count; ++i) out = cat({out, segment(0xFE, text("x"))});
    return cat({out, frame(0xC0, 40, 30)});
}

// Orientations 5, 6 and 8 swap width and height, while 3 and 9 keep them. Only an EXIF APP1 before
// the frame counts, and a later EXIF APP1 replaces an earlier one. A non-EXIF APP1 leaves the
// earlier value in place.
TEST(JpegDimensions, MarkerWalk) {
    const Dimensions landscape{4000, 3000};
    const Dimensions portrait{3000, 4000};
    struct Case {
        const char* name;
        Bytes bytes;
        Outcome expected;
    } cases[] = {
        {"baseline", cat({soi(), segment(0xE0, text("JFIF")), frame(0xC0, 4000, 3000)}), {false, landscape}},
        {"orientation_6_swaps", cat({soi(), app1(6), frame(0xC0, 4000, 3000)}), {false, portrait}},
        {"orientation_6_little_endian", cat({soi(), app1(6, true), frame(0xC0, 4000, 3000)}), {false, portrait}},
        {"orientation_5_swaps", cat({soi(), app1(5), frame(0xC0, 4000, 3000)}), {false, portrait}},
        {"orientation_8_swaps", cat({soi(), app1(8, true), frame(0xC0, 4000, 3000)}), {false, portrait}},
        {"orientation_3_keeps", cat({soi(), app1(3), frame(0xC0, 4000, 3000)}), {false, landscape}},
        {"orientation_9_keeps", cat({soi(), app1(9), frame(0xC0, 4000, 3000)}), {false, landscape}},
        {"app1_after_frame_keeps", cat({soi(), frame(0xC0, 4000, 3000), app1(6)}), {false, landscape}},
        {"later_app1_replaces", cat({soi(), app1(6), app1(1), frame(0xC0, 4000, 3000)}), {false, landscape}},
        {"non_exif_app1_keeps_earlier",
         cat({soi(), app1(6), segment(0xE1, text("http://ns.adobe.com/xap/1.0/")), frame(0xC0, 4000, 3000)}),
         {false, portrait}},
        {"progressive_after_dht",
         cat({soi(), segment(0xC4, cat({raw({0}), zeros(16)})), segment(0xDB, zeros(65)), frame(0xC2, 640, 480)}),
         {false, Dimensions{640, 480}}},
        {"dac_and_jpg_are_not_frames",
         cat({soi(), segment(0xCC, raw({0, 0})), segment(0xC8, raw({1, 2, 3, 4, 5})), frame(0xCF, 7, 9)}),
         {false, Dimensions{7, 9}}},
        {"fill_bytes_before_code", cat({soi(), raw({0xFF, 0xFF, 0xFF}), frame(0xC1, 12, 34)}), {false, Dimensions{12, 34}}},
        {"restart_markers_without_length", cat({soi(), raw({0xFF, 0xD0, 0xFF, 0x01}), frame(0xC0, 5, 6)}),
         {false, Dimensions{5, 6}}},
        {"zero_sides_reported_as_read", cat({soi(), frame(0xC0, 0, 0)}), {false, Dimensions{0, 0}}},
        {"not_a_jpeg", cat({raw({0x89, 'P'}), frame(0xC0, 1, 1)}), {false, std::nullopt}},
        {"garbage_between_segments", cat({soi(), raw({0x00}), frame(0xC0, 1, 1)}), {false, std::nullopt}},
        {"scan_before_frame", cat({soi(), segment(0xDA, zeros(4)), frame(0xC0, 1, 1)}), {false, std::nullopt}},
        {"end_of_image_before_frame", cat({soi(), raw({0xFF, 0xD9})}), {false, std::nullopt}},
        {"length_below_two", cat({soi(), raw({0xFF, 0xE0, 0x00, 0x01}), frame(0xC0, 1, 1)}), {false, std::nullopt}},
        {"512_markers_last_is_frame", markers_then_frame(511), {false, Dimensions{40, 30}}},
        {"513_markers", markers_then_frame(512), {false, std::nullopt}},
        {"513_markers_without_length",
         cat({soi(), Bytes(1024, 0xFF), raw({0xD0}), [] {
                  // 0xD0 after 1024 fill bytes, then 512 copies of 0xD1, make 513 markers without
                  // a length before the frame, so the limit counts these markers too.
                  Bytes r;
                  for (int i = 0; i < 512; ++i) r = cat({r, raw({0xFF, 0xD1})});
                  return r;
              }(), frame(0xC0, 1, 1)}),
         {false, std::nullopt}},
        {"empty", {}, {true, std::nullopt}},
        {"soi_only", soi(), {true, std::nullopt}},
        {"truncated_in_segment", cat({soi(), raw({0xFF, 0xE0, 0x00, 0x10, 'J'})}), {true, std::nullopt}},
        {"truncated_in_frame", cat({soi(), raw({0xFF, 0xC0, 0x00, 0x11, 0x08, 0x01})}), {true, std::nullopt}},
        {"truncated_app1", cat({soi(), raw({0xFF, 0xE1, 0x01, 0x00}), text("Exif")}), {true, std::nullopt}},
        {"truncated_in_fill_bytes", cat({soi(), raw({0xFF, 0xFF})}), {true, std::nullopt}},
    };
    // Both fields are compared, so a truncated stream (error) and a stream that merely has no
    // frame are told apart.
    for (const Case& c : cases) {
        const Outcome got = run_jpeg(c.bytes);
        EXPECT_EQ(got.error, c.expected.error) << c.name;
        EXPECT_EQ(got.size, c.expected.size) << c.name;
    }
}

TEST(ExifOrientation, DirectoryRules) {
    const Bytes good_be = exif(6, false);
    const Bytes good_le = exif(8, true);
    auto first = [](const Bytes& b, std::size_t n) { return Bytes(b.begin(), b.begin() + static_cast<long>(n)); };
    // Overwrites one byte per value, starting at offset at, in a copy of b.
    auto patched = [](Bytes b, std::size_t at, std::initializer_list<int> values) {
        for (int v : values) b[at++] = static_cast<std::uint8_t>(v);
        return b;
    };
    // TIFF block starts at payload offset 6; the directory at TIFF offset 8 has 2 entries.
    const std::size_t orientation_entry = 6 + 8 + 2 + 12;
    // Payload layout used by the patches: bytes 0–5 hold Exif and two zero bytes, 6–7 the byte
    // order, 8–9 the magic 42 and 10–13 the directory offset. The orientation entry's 16-bit value
    // sits at entry bytes 8 and 9, so the payload must reach orientation_entry + 10.
    struct Case {
        const char* name;
        Bytes payload;
        std::optional<std::uint16_t> expected;
    } cases[] = {
        {"big_endian", good_be, 6},
        {"little_endian", good_le, 8},
        {"no_exif_prefix", patched(good_be, 0, {'E', 'x', 'i', 'F'}), std::nullopt},
        {"prefix_without_zero_bytes", patched(good_be, 4, {0, 1}), std::nullopt},
        {"five_bytes", first(good_be, 5), std::nullopt},
        {"byte_order_mixed", patched(good_be, 6, {'M', 'I'}), std::nullopt},
        {"magic_not_42", patched(good_be, 8, {0, 43}), std::nullopt},
        {"nine_bytes", first(good_be, 9), std::nullopt},
        {"thirteen_bytes", first(good_be, 13), std::nullopt},
        {"directory_past_end", patched(good_be, 10, {0, 0, 1, 0}), std::nullopt},
        {"directory_offset_near_4g", patched(good_be, 10, {0xFF, 0xFF, 0xFF, 0xFF}), std::nullopt},
        {"no_orientation_tag", patched(good_be, orientation_entry, {0x01, 0x13}), std::nullopt},
        // The count promises more entries than the block holds: the missing ones are passed over.
        {"count_beyond_block", patched(good_be, 6 + 8, {0xFF, 0xFF}), 6},
        {"value_cut_off", first(good_be, orientation_entry + 9), std::nullopt},
        {"value_just_fits", first(good_be, orientation_entry + 10), 6},
    };
    // nullopt means no orientation was found; these rows never expect an error.
    for (const Case& c : cases) EXPECT_EQ(exif_orientation(c.payload), c.expected) << c.name;
}

}  // namespace
}  // namespace quorvane_lib::library::probe
