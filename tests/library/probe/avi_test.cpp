/*
 * Checks avi_dimensions on RIFF AVI files built byte by byte. The cases cover the duration worked
 * out from microseconds per frame times frame count, a limit on how far into the file the main
 * header may sit, and files that are damaged or not AVI.
 */
#include "library/probe/avi.hpp"

#include <gtest/gtest.h>

#include "library/probe/bytes.hpp"

namespace quorvane_lib::library::probe {
namespace {

using namespace quorvane_test::bytes;

// Places the header chunk inside a LIST "hdrl" within a RIFF "AVI " form. The +4 in the LIST size
// counts "hdrl". The optional `before` bytes come ahead of the LIST, which moves the header later
// in the file.
Bytes avi(const Bytes& header_chunk, const Bytes& before = {}) {
    return riff("AVI ", cat({before, text("LIST"), le32(header_chunk.size() + 4), text("hdrl"), header_chunk}));
}

TEST(AviDimensions, MainHeader) {
    // 12 bytes of RIFF header, 8 of JUNK header, 4016 JUNK bytes and 12 of LIST header put the
    // avih at byte 4048. Its 8-byte header and first 40 payload bytes, through the height, then
    // end exactly at byte 4096. One more JUNK byte in the next line pushes them one byte past.
    const Bytes near_limit = avi(avih(40000, 25, 720, 576), chunk("JUNK", zeros(4096 - 12 - 8 - 12 - 48)));
    const Bytes past_limit = avi(avih(40000, 25, 720, 576), chunk("JUNK", zeros(4096 - 12 - 8 - 12 - 47)));
    struct Case {
        const char* name;
        Bytes bytes;
        // Durations are in milliseconds, rounded down. For example, 33333 µs × 300 frames =
        // 9,999,900 µs = 9999 ms. No frames, or a total under 1000 µs, gives no duration. The
        // largest product, 0xFFFFFFFF squared, still fits in 64 bits.
        std::optional<VideoHeader> expected;
    } cases[] = {
        {"ntsc_300_frames", avi(avih(33333, 300, 640, 480)), VideoHeader{640, 480, 9999}},
        {"no_frames", avi(avih(33333, 0, 640, 480)), VideoHeader{640, 480, std::nullopt}},
        {"just_under_a_millisecond", avi(avih(999, 1, 8, 8)), VideoHeader{8, 8, std::nullopt}},
        {"one_millisecond", avi(avih(1000, 1, 8, 8)), VideoHeader{8, 8, 1}},
        {"largest_product", avi(avih(0xFFFFFFFF, 0xFFFFFFFF, 8, 8)),
         VideoHeader{8, 8, 0xFFFFFFFE00000001ull / 1000}},
        {"zero_sides_reported_as_read", avi(avih(40000, 25, 0, 0)), VideoHeader{0, 0, 1000}},
        {"avih_ends_at_4096", near_limit, VideoHeader{720, 576, 1000}},
        {"avih_past_4096", past_limit, std::nullopt},
        {"avih_cut_short", [] {
             Bytes b = avi(avih(40000, 25, 720, 576));
             // The avih chunk is 64 bytes long. Cutting 17 leaves 47, one byte short of the 48
             // that reach the end of the height field.
             b.resize(b.size() - 17);
             return b;
         }(),
         std::nullopt},
        {"no_avih", riff("AVI ", chunk("JUNK", zeros(100))), std::nullopt},
        {"wave_form", riff("WAVE", avih(1, 1, 1, 1)), std::nullopt},
        {"eleven_bytes", Bytes{'R', 'I', 'F', 'F', 0, 0, 0, 0, 'A', 'V', 'I'}, std::nullopt},
        {"empty", {}, std::nullopt},
    };
    // The case name is printed with any failure.
    for (const Case& c : cases) EXPECT_EQ(avi_dimensions(c.bytes), c.expected) << c.name;
}

}  // namespace
}  // namespace quorvane_lib::library::probe
