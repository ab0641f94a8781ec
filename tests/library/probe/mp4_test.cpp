#include "library/probe/mp4.hpp"
#include "library/probe/mp4_fragments.hpp"

#include <gtest/gtest.h>

#include "library/probe/bytes.hpp"
#include "library/probe/outcome.hpp"

namespace quorvane_lib::library::probe {
namespace {

using namespace quorvane_test::bytes;
using quorvane_test::kError;
using quorvane_test::kNone;
using quorvane_test::video;
using quorvane_test::VideoOutcome;

VideoOutcome run_mp4(const Bytes& bytes) {
    SpanSource source(bytes);
    return quorvane_test::outcome_of(mp4::probe(source, bytes.size()));
}

Bytes moov(std::initializer_list<Bytes> children) { return box("moov", cat(children)); }

TEST(Mp4Probe, MovieAndTrackHeaders) {
    const Bytes video_track = trak(tkhd(1920, 1080));
    struct Case {
        const char* name;
        Bytes bytes;
        VideoOutcome expected;
    } cases[] = {
        {"mvhd_600_6000", cat({ftyp("isom"), moov({mvhd(600, 6000), video_track})}), video(1920, 1080, 10000)},
        {"mvhd_version_1", cat({ftyp("isom"), moov({mvhd(1000, 123456789012, 1), video_track})}),
         video(1920, 1080, 123456789012)},
        {"mvhd_truncates", cat({moov({mvhd(3, 1), video_track})}), video(1920, 1080, 333)},
        {"timescale_0", cat({ftyp("isom"), moov({mvhd(0, 6000), video_track})}), video(1920, 1080)},
        // duration × 1000 needs more than 64 bits on the way, not in the result.
        {"large_duration_no_overflow", moov({mvhd(1000000, 0xFFFFFFFFFFFFFFFF, 1), video_track}),
         video(1920, 1080, 18446744073709551)},
        {"duration_beyond_64_bits", moov({mvhd(1, 0xFFFFFFFFFFFFFFFF, 1), video_track}), video(1920, 1080)},
        {"later_mvhd_replaces", moov({mvhd(600, 6000), video_track, mvhd(1000, 2500)}), video(1920, 1080, 2500)},
        {"later_mvhd_timescale_0_clears", moov({mvhd(600, 6000), mvhd(0, 1), video_track}), video(1920, 1080)},
        // Fragmented movies: the movie header covers no fragment; the movie-extends header the whole.
        {"mvhd_duration_0_is_none", moov({mvhd(1000, 0), video_track}), video(1920, 1080)},
        {"fragmented_without_mehd", moov({mvhd(1000, 0), video_track, box("mvex", trex())}), video(1920, 1080)},
        {"fragmented_mehd", moov({mvhd(600, 0), video_track, box("mvex", cat({mehd(6000), trex()}))}),
         video(1920, 1080, 10000)},
        {"fragmented_mehd_version_1", moov({mvhd(1000, 0), video_track, box("mvex", cat({mehd(123456789012, 1)}))}),
         video(1920, 1080, 123456789012)},
        {"mehd_before_mvhd", moov({box("mvex", mehd(9000)), mvhd(1000, 0), video_track}), video(1920, 1080, 9000)},
        {"mehd_over_partial_mvhd", moov({mvhd(1000, 1200), video_track, box("mvex", mehd(10000))}),
         video(1920, 1080, 10000)},
        {"mehd_0_keeps_mvhd", moov({mvhd(1000, 1200), video_track, box("mvex", mehd(0))}), video(1920, 1080, 1200)},
        {"mehd_without_mvhd", moov({video_track, box("mvex", mehd(9000))}), video(1920, 1080)},
        {"truncated_mehd", moov({mvhd(1000, 0), video_track, box("mvex", box("mehd", raw({1, 0, 0, 0, 0})))}),
         kError},
        {"rotated_90", moov({mvhd(600, 600), trak(tkhd(1920, 1080, kRotate90))}), video(1080, 1920, 1000)},
        {"rotated_270", moov({trak(tkhd(1920, 1080, Matrix{0, 0xFFFF0000, 0x00010000, 0}))}), video(1080, 1920)},
        {"rotated_180_keeps", moov({trak(tkhd(1920, 1080, Matrix{0xFFFF0000, 0, 0, 0xFFFF0000}))}),
         video(1920, 1080)},
        {"tkhd_version_1", moov({trak(tkhd(640, 360, kIdentity, 1))}), video(640, 360)},
        {"largest_track_wins", moov({trak(tkhd(320, 240)), trak(tkhd(1280, 720)), trak(tkhd(640, 480))}),
         video(1280, 720)},
        {"equal_area_keeps_earlier", moov({trak(tkhd(200, 100)), trak(tkhd(100, 200))}), video(200, 100)},
        {"audio_only", cat({ftyp("M4A "), moov({mvhd(44100, 441000), trak(tkhd(0, 0))})}), kNone},
        {"audio_then_video", moov({trak(tkhd(0, 0)), trak(tkhd(16, 8))}), video(16, 8)},
        {"trak_without_tkhd", moov({box("trak", box("mdia", zeros(8))), trak(tkhd(4, 2))}), video(4, 2)},
        {"only_first_tkhd_counts", moov({box("trak", cat({tkhd(0, 0), tkhd(50, 50)}))}), kNone},
        {"no_moov", cat({ftyp("isom"), box("mdat", zeros(32))}), kNone},
        {"mdat_64_bit_before_moov", cat({ftyp("isom"), large_box("mdat", zeros(100)), moov({video_track})}),
         video(1920, 1080)},
        {"size_0_runs_to_end", cat({ftyp("isom"), moov({video_track}), be32(0), text("mdat"), zeros(40)}),
         video(1920, 1080)},
        {"size_0_hides_later_moov", cat({ftyp("isom"), be32(0), text("mdat"), moov({video_track})}), kNone},
        {"size_below_8_stops", cat({be32(4), text("free"), moov({video_track})}), kNone},
        {"large_size_below_16_stops", cat({be32(1), text("free"), be64(15), moov({video_track})}), kNone},
        {"large_size_saturates", cat({moov({video_track}), be32(1), text("mdat"), be64(0xFFFFFFFFFFFFFFFF)}),
         video(1920, 1080)},
        {"moov_size_beyond_file", cat({be32(0x7FFFFFFF), text("moov"), video_track}), video(1920, 1080)},
        {"truncated_tkhd", moov({box("trak", box("tkhd", zeros(40)))}), kError},
        // The payload end is not enforced: a short mvhd reads on into what follows, here the end of data.
        {"truncated_mvhd", moov({video_track, box("mvhd", zeros(10))}), kError},
        {"truncated_large_size", cat({be32(1), text("mdat"), be32(0)}), kError},
        {"empty", {}, kNone},
    };
    for (const Case& c : cases) EXPECT_EQ(run_mp4(c.bytes), c.expected) << c.name;
}

// A track a fragmented movie can place in time: its id, its media timescale and the
// duration of its samples inside moov.
Bytes timed_trak(std::uint32_t id, std::uint32_t timescale, std::uint64_t in_moov, std::uint32_t width = 320,
                 std::uint32_t height = 240) {
    return box("trak", cat({tkhd(width, height, kIdentity, 0, id), box("mdia", mdhd(timescale, in_moov))}));
}

// A movie box of one 320 × 240 track (id 1, timescale 12,800) whose moov holds `in_moov`
// units of samples, with mvex and the track-extends default `trex_duration`.
Bytes fragmented_moov(std::uint32_t movie_ms, std::uint64_t in_moov, std::uint32_t trex_duration = 0) {
    return moov({mvhd(1000, movie_ms), timed_trak(1, 12800, in_moov), box("mvex", trex(1, trex_duration))});
}

// ffmpeg's frag_keyframe: the first fragment's samples sit in moov, which says 1.2 s; each
// later fragment states its decode time and a default duration of 512 units (1/25 s).
Bytes keyframe_fragments(int fragments) {
    Bytes bytes = cat({ftyp("isom"), fragmented_moov(1200, 15360), box("mdat", zeros(16))});
    for (int i = 0; i < fragments; ++i) {
        const std::uint64_t start = 15360 + static_cast<std::uint64_t>(i) * 30 * 512;
        bytes = cat({bytes, moof({traf({tfhd(1, 512, true), tfdt(start), trun(30)})}), box("mdat", zeros(16))});
    }
    return bytes;
}

// The movie header of a fragmented movie covers only what comes before the first fragment;
// without a movie-extends header the fragments tell the whole length, or nothing does.
TEST(Mp4Probe, FragmentsTellTheLength) {
    const Bytes audio = timed_trak(2, 48000, 0, 0, 0);
    const auto with = [](const Bytes& head, std::initializer_list<Bytes> rest) { return cat({head, cat(rest)}); };
    const Bytes unmeasured_damage = cat({box("free", {}), be32(4), text("free"), box("free", {})});
    struct Case {
        const char* name;
        Bytes bytes;
        VideoOutcome expected;
    } cases[] = {
        // 1.2 s in moov and three fragments of 30 frames at 25 per second.
        {"keyframe_fragments", keyframe_fragments(3), video(320, 240, 4800)},
        {"mvex_but_no_fragments_yet", with(fragmented_moov(1200, 15360), {}), video(320, 240, 1200)},
        {"empty_moov", with(fragmented_moov(0, 0), {moof({traf({tfhd(1, 512), tfdt(0), trun(250)})})}),
         video(320, 240, 10000)},
        // Without decode times each fragment follows the previous one, the first the samples in moov.
        {"no_decode_times",
         with(fragmented_moov(1200, 15360),
              {moof({traf({tfhd(1, 512), trun(30)})}), moof({traf({tfhd(1, 512), trun(30)})})}),
         video(320, 240, 3600)},
        {"version_0_decode_time", with(fragmented_moov(0, 0), {moof({traf({tfhd(1, 512), tfdt(12800, 0), trun(25)})})}),
         video(320, 240, 2000)},
        {"track_extends_default", with(fragmented_moov(0, 0, 256), {moof({traf({tfhd(1), trun(100)})})}),
         video(320, 240, 2000)},
        {"fragment_default_over_track_extends",
         with(fragmented_moov(0, 0, 256), {moof({traf({tfhd(1, 128), trun(100)})})}),
         video(320, 240, 1000)},
        {"own_sample_durations",
         with(fragmented_moov(0, 0), {moof({traf({tfhd(1, 512), trun(3, {1280, 2560, 3840})})})}),
         video(320, 240, 600)},
        {"several_runs", with(fragmented_moov(0, 0), {moof({traf({tfhd(1, 512), trun(25), trun(25)})})}),
         video(320, 240, 2000)},
        // The longest track sets the length: here the sound outlasts the picture.
        {"longest_track",
         cat({moov({mvhd(1000, 0), timed_trak(1, 12800, 0), audio, box("mvex", cat({trex(1), trex(2, 1024)}))}),
              moof({traf({tfhd(1, 512), trun(25)}), traf({tfhd(2), trun(94)})})}),
         video(320, 240, 2005)},
        {"unknown_track_passed_over",
         with(fragmented_moov(0, 0), {moof({traf({tfhd(9, 512), trun(9999)}), traf({tfhd(1, 512), trun(25)})})}),
         video(320, 240, 1000)},
        {"movie_extends_header_wins",
         cat({moov({mvhd(1000, 0), timed_trak(1, 12800, 0), box("mvex", cat({mehd(7000), trex(1)}))}),
              moof({traf({tfhd(1, 512), trun(25)})})}),
         video(320, 240, 7000)},
        {"zero_length_is_none", with(fragmented_moov(0, 0), {moof({traf({tfhd(1, 512), trun(0)})})}), video(320, 240)},
        // Never a partial length: what cannot be measured has none, not even the movie header's.
        {"no_default_duration",
         cat({moov({mvhd(1000, 1200), timed_trak(1, 12800, 15360), box("mvex", trex(2))}),
              moof({traf({tfhd(1), trun(30)})})}),
         video(320, 240)},
        {"traf_without_tfhd", with(fragmented_moov(1200, 15360), {moof({traf({tfdt(0), trun(30)})})}), video(320, 240)},
        {"more_samples_than_the_run_holds",
         with(fragmented_moov(1200, 15360), {moof({traf({tfhd(1, 512), trun(4, {512, 512})})})}), video(320, 240)},
        {"damaged_box_after_moov", with(keyframe_fragments(1), {unmeasured_damage}), video(320, 240)},
        {"damaged_box_inside_traf",
         with(fragmented_moov(1200, 15360), {moof({traf({tfhd(1, 512), be32(4), text("trun"), trun(30)})})}),
         video(320, 240)},
        {"decode_time_overflows",
         with(fragmented_moov(0, 0), {moof({traf({tfhd(1, 512), tfdt(0xFFFFFFFFFFFFFF00), trun(1)})})}),
         video(320, 240)},
        // A cut fragment is no error for the picture; it only leaves the length unknown.
        {"truncated_tfhd", with(fragmented_moov(1200, 15360), {box("moof", box("traf", box("tfhd", raw({0, 0}))))}),
         video(320, 240)},
        // moof boxes mean nothing in a movie that declares no fragments.
        {"moof_without_mvex", cat({moov({mvhd(1000, 1200), timed_trak(1, 12800, 15360)}),
                                   moof({traf({tfhd(1, 512), trun(250)})})}),
         video(320, 240, 1200)},
    };
    for (const Case& c : cases) EXPECT_EQ(run_mp4(c.bytes), c.expected) << c.name;
}

// The walk over fragments reads a bounded number of box headers; at the bound it measures nothing.
TEST(Mp4Probe, FragmentWalkStopsAtItsBound) {
    // moof, mfhd, traf, tfhd and trun are five headers; the padding boxes fill up the rest.
    const Bytes head = cat({fragmented_moov(0, 0), moof({traf({tfhd(1, 512), trun(25)})})});
    for (const auto& [padding, expected] : {std::pair{mp4::kFragmentBoxLimit - 5, video(320, 240, 1000)},
                                             std::pair{mp4::kFragmentBoxLimit - 4, video(320, 240)}}) {
        Bytes bytes = head;
        bytes.reserve(head.size() + 8 * padding);
        for (std::size_t i = 0; i < padding; ++i) {
            const Bytes free = box("free", {});
            bytes.insert(bytes.end(), free.begin(), free.end());
        }
        EXPECT_EQ(run_mp4(bytes), expected) << padding << " padding boxes";
    }
}

TEST(Mp4ReadBoxes, ListsPayloadRangesAndStopsAtTheCap) {
    const Bytes bytes = cat({box("ftyp", zeros(8)), large_box("mdat", zeros(4)), be32(0), text("free"), zeros(5)});
    SpanSource source(bytes);
    auto boxes = mp4::read_boxes(source, 0, bytes.size());
    ASSERT_TRUE(boxes);
    ASSERT_EQ(boxes->size(), 3u);
    EXPECT_EQ((*boxes)[0], (mp4::BoxHeader{8, 16, {'f', 't', 'y', 'p'}}));
    EXPECT_EQ((*boxes)[1], (mp4::BoxHeader{32, 36, {'m', 'd', 'a', 't'}}));
    EXPECT_EQ((*boxes)[2], (mp4::BoxHeader{44, 49, {'f', 'r', 'e', 'e'}}));

    Bytes many;
    for (int i = 0; i < 5000; ++i) many = cat({many, box("free", {})});
    SpanSource crowded(many);
    auto capped = mp4::read_boxes(crowded, 0, many.size());
    ASSERT_TRUE(capped);
    EXPECT_EQ(capped->size(), mp4::kBoxLimit);
}

}  // namespace
}  // namespace quorvane_lib::library::probe
