/*
 * Tests the Matroska probe as a whole, together with its element reader read_element and its child
 * lister read_children. The builders wrap an EBML header and a Segment around top-level elements,
 * sized (file) or of unknown size (streamed). Rows check how Info's TimecodeScale and Duration
 * combine with the first usable video track, and where the walk stops. run_matroska turns each
 * probe result into a VideoOutcome, compared with video(w, h[, ms]), kNone or kError.
 */
#include "library/probe/matroska.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "library/probe/bytes.hpp"
#include "library/probe/outcome.hpp"

namespace quorvane_lib::library::probe {
namespace {

using namespace quorvane_test::bytes;
using namespace matroska;
using quorvane_test::kError;
using quorvane_test::kNone;
using quorvane_test::video;
using quorvane_test::VideoOutcome;

// The buffer length is passed as the total size, which the probe needs for elements whose size is
// unknown.
VideoOutcome run_matroska(const Bytes& bytes) {
    SpanSource source(bytes);
    return quorvane_test::outcome_of(matroska::probe(source, bytes.size()));
}

// file writes doctype webm and a sized Segment; streamed writes doctype matroska and a Segment of
// unknown size.
Bytes file(std::initializer_list<Bytes> top) { return cat({ebml_header("webm"), element(kSegment, cat(top))}); }
Bytes streamed(std::initializer_list<Bytes> top) { return cat({ebml_header("matroska"), open_element(kSegment, cat(top))}); }
Bytes info(std::initializer_list<Bytes> children) { return element(kInfo, cat(children)); }
Bytes tracks(std::initializer_list<Bytes> entries) { return element(kTracks, cat(entries)); }
// A Cluster holding a timecode (0xE7) and a 16-byte block (0xA3). A Cluster met before Tracks ends
// the search with no size, but one after Tracks does not.
Bytes cluster() { return element(kCluster, cat({uint_element(0xE7, 0), element(0xA3, zeros(16))})); }
Bytes duration(double value) { return float_element(kDuration, value); }

TEST(MatroskaProbe, SegmentWalk) {
    const Bytes hd = tracks({video_track(1920, 1080)});
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Milliseconds are Duration × TimecodeScale / 1,000,000, with a default scale of 1,000,000,
    // truncated. With scale 1000, a duration of 5,000,000 gives 5000 ms, and 1234.9 gives 1234.
    // Zero, negative, NaN, infinite and 2-byte durations give none. Once a duration and a video
    // track are found, a later Info is not used, but an Info after Tracks still supplies a missing
    // duration. A video track needs nonzero sides that fit in 32 bits, and a later Tracks without
    // video clears an earlier one.
    struct Case {
        const char* name;
        Bytes bytes;
        VideoOutcome expected;
    } cases[] = {
        {"float_duration_default_scale", file({info({duration(5000.0)}), hd}), video(1920, 1080, 5000)},
        {"scale_1000", file({info({uint_element(kTimecodeScale, 1000), duration(5000000.0)}), hd}),
         video(1920, 1080, 5000)},
        {"float32_duration", file({info({float32_element(kDuration, 2500.5f)}), hd}), video(1920, 1080, 2500)},
        {"scale_after_duration", file({info({duration(5.0), uint_element(kTimecodeScale, 1000000000)}), hd}),
         video(1920, 1080, 5000)},
        {"tracks_before_info", file({hd, info({duration(1234.9)})}), video(1920, 1080, 1234)},
        {"no_info", file({hd}), video(1920, 1080)},
        {"duration_2_bytes", file({info({element(kDuration, raw({0x40, 0x10}))}), hd}), video(1920, 1080)},
        {"duration_negative", file({info({duration(-5.0)}), hd}), video(1920, 1080)},
        {"duration_nan", file({info({duration(nan)}), hd}), video(1920, 1080)},
        {"duration_infinite", file({info({duration(INFINITY)}), hd}), video(1920, 1080)},
        {"duration_zero", file({info({duration(0.0)}), hd}), video(1920, 1080)},
        // Finite and positive, but beyond 64 bits of milliseconds: saturates.
        {"duration_saturates", file({info({duration(1e300)}), hd}), video(1920, 1080, 0xFFFFFFFFFFFFFFFF)},
        {"duration_times_scale_overflows", file({info({uint_element(kTimecodeScale, 0xFFFFFFFFFFFFFFFF),
                                                       duration(1.7e308)}), hd}),
         video(1920, 1080, 0xFFFFFFFFFFFFFFFF)},
        {"scale_zero", file({info({uint_element(kTimecodeScale, 0), element(kTimecodeScale, {}), duration(9.0)}), hd}),
         video(1920, 1080, 0)},
        {"later_info_replaces", file({info({duration(5000.0)}), hd, info({duration(7000.0)})}), video(1920, 1080, 5000)},
        {"later_info_after_tracks_is_read", file({info({}), hd, info({duration(7000.0)})}), video(1920, 1080, 7000)},
        {"audio_track_first", file({tracks({audio_track(), video_track(640, 360)})}), video(640, 360)},
        {"audio_only", file({info({duration(5000.0)}), tracks({audio_track()})}), kNone},
        {"video_zero_height", file({tracks({video_track(640, 0)})}), kNone},
        {"pixel_width_beyond_32_bits", file({tracks({video_track(0x100000000, 360)})}), kNone},
        {"second_video_track_used", file({tracks({video_track(0, 0), video_track(320, 240)})}), video(320, 240)},
        {"later_tracks_without_video_clears", file({hd, tracks({audio_track()})}), kNone},
        {"cluster_before_tracks", file({info({duration(5000.0)}), cluster(), hd}), kNone},
        {"cluster_after_tracks", file({hd, cluster()}), video(1920, 1080)},
        {"unknown_segment_read_to_end", streamed({info({duration(100.0)}), hd, open_element(kCluster, zeros(20))}),
         video(1920, 1080, 100)},
        {"unknown_size_element_stops_walk", streamed({info({duration(100.0)}), open_element(0xEC, hd)}), kNone},
        {"unknown_size_tracks_read_to_segment_end", streamed({open_element(kTracks, video_track(8, 6))}), video(8, 6)},
        {"unknown_size_info_child_ends_list",
         file({info({open_element(0x7BA9, {}), duration(100.0)}), hd}), video(1920, 1080)},
        {"unknown_header_size_seeks_to_file_end", cat({open_element(kEbmlHeader, {}), element(kSegment, hd)}),
         kError},
        {"not_ebml", cat({element(kSegment, hd)}), kNone},
        {"no_segment", cat({ebml_header("webm"), element(0x1F43B675, hd)}), kNone},
        {"invalid_id", cat({ebml_header("webm"), raw({0x0F, 0x81, 0x00})}), kError},
        {"invalid_size", cat({ebml_header("webm"), raw({0x18, 0x53, 0x80, 0x67, 0x00})}), kError},
        {"truncated_tracks", [&] {
             // Cutting three bytes leaves Tracks shorter than its declared size, which must be an
             // error rather than no size.
             Bytes b = file({hd});
             b.erase(b.end() - 3, b.end());
             return b;
         }(),
         kError},
        {"empty", {}, kError},
    };
    // Each row compares size and duration together, so a wrong duration fails the row as much as a
    // wrong size.
    for (const Case& c : cases) EXPECT_EQ(run_matroska(c.bytes), c.expected) << c.name;
}

// kElementLimit - 1 empty Void (0xEC) elements plus Tracks make exactly kElementLimit top-level
// elements, and the video is found. One more Void pushes Tracks past the limit, and nothing is
// found.
TEST(MatroskaProbe, WalkStopsAfter4096TopLevelElements) {
    Bytes filler;
    for (std::size_t i = 0; i < kElementLimit - 1; ++i) filler = cat({filler, element(0xEC, {})});
    const Bytes video_tracks = tracks({video_track(2, 2)});
    EXPECT_EQ(run_matroska(file({filler, video_tracks})), video(2, 2));
    EXPECT_EQ(run_matroska(file({filler, element(0xEC, {}), video_tracks})), kNone);
}

TEST(MatroskaReadElement, IdsAndSizes) {
    // The expected Element lists, in order, whether the size is known, the end offset, the data
    // offset and the id. For 0xAE 0x85, the size byte 0x85 means 5 and the header is 2 bytes, so
    // data starts at 2 and ends at 7. An all-ones size is unknown, and the end becomes the header
    // plus the largest value of that width: 127 for one byte. A first byte with no length bit in
    // range (0x0F for an id, 0x00 for a size) is an error.
    struct Case {
        const char* name;
        Bytes bytes;
        bool error;
        Element expected;
    } cases[] = {
        {"one_byte_id", raw({0xAE, 0x85}), false, {true, 7, 2, 0xAE}},
        {"four_byte_id", raw({0x18, 0x53, 0x80, 0x67, 0x40, 0x02}), false, {true, 8, 6, 0x18538067}},
        {"eight_byte_size", raw({0x80, 0x01, 0, 0, 0, 0, 0, 1, 0}), false, {true, 9 + 256, 9, 0x80}},
        {"unknown_one_byte", raw({0xEC, 0xFF}), false, {false, 2 + 127, 2, 0xEC}},
        {"unknown_eight_bytes", cat({raw({0xEC}), unknown_size()}), false,
         {false, 9 + 0x00FFFFFFFFFFFFFF, 9, 0xEC}},
        {"id_below_10", raw({0x0F, 0x81}), true, {}},
        {"size_zero", raw({0xEC, 0x00}), true, {}},
        {"truncated_id", raw({0x1A, 0x45}), true, {}},
        {"truncated_size", raw({0xEC, 0x01, 0xFF}), true, {}},
    };
    for (const Case& c : cases) {
        SpanSource source(c.bytes);
        auto got = read_element(source);
        EXPECT_EQ(!got, c.error) << c.name;
        // The element is compared only when both sides expect success, since a failed read carries
        // none.
        if (got && !c.error) {
            EXPECT_EQ(*got, c.expected) << c.name;
        }
    }
}

TEST(MatroskaReadChildren, EndsAtUnknownSizeAndAtTheCap) {
    // The middle element has an unknown size and ends the list, so two entries come back and the
    // third element is never reached.
    const Bytes bytes = cat({element(0xEC, zeros(3)), open_element(0xEC, {}), element(0xEC, {})});
    SpanSource source(bytes);
    auto children = read_children(source, 0, bytes.size());
    ASSERT_TRUE(children);
    ASSERT_EQ(children->size(), 2u);
    EXPECT_FALSE((*children)[1].size_known);

    Bytes many;
    // 5000 children exceed kElementLimit; the list is cut to exactly that many without an error.
    for (int i = 0; i < 5000; ++i) many = cat({many, element(0xEC, {})});
    SpanSource crowded(many);
    auto capped = read_children(crowded, 0, many.size());
    ASSERT_TRUE(capped);
    EXPECT_EQ(capped->size(), kElementLimit);
}

}  // namespace
}  // namespace quorvane_lib::library::probe
