/*
 * Tests for probe_file, FileSource and skip. probe_file should pick its reader from the given
 * MediaFormat and log failures at debug level. The buffered FileSource must read exactly like
 * SpanSource, and skip has limits on its count. Each test builds input bytes with the
 * quorvane_test::bytes helpers and writes them to a file in a temporary directory. It then
 * compares the probe result or the bytes read with an expectation. Cases are tables run in a loop,
 * and each failure message includes the case name.
 */
#include "library/probe/probe.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "library/probe/bytes.hpp"
#include "library/probe/file_source.hpp"
#include "support/temp_dir.hpp"
#include "support/log_capture.hpp"

namespace quorvane_lib::library::probe {
namespace {

using namespace quorvane_test::bytes;
using quorvane_test::TempDir;

// Bytes in JPEG shape: soi(), a segment carrying exif(6, true), a frame with the given size, and
// two closing bytes. The jpeg_turned case expects 4000x3000 back as 3000x4000, so the probe
// applies the exif payload by swapping width and height.
Bytes jpeg(std::uint16_t width, std::uint16_t height) {
    return cat({soi(), segment(0xE1, exif(6, true)), frame(0xC0, width, height), raw({0xFF, 0xD9})});
}

TEST(ProbeFile, DispatchesOnTheFormat) {
    TempDir dir;
    // The expected 10000 ms follows from mvhd(600, 6000): a duration of 6000 at 600 units per
    // second is 10 s.
    const Bytes mp4 = cat({ftyp("isom"), box("moov", cat({mvhd(600, 6000), trak(tkhd(1920, 1080))}))});
    const Bytes webm = cat({ebml_header("webm"),
                            element(0x18538067, cat({element(0x1549A966, float_element(0x4489, 5000.0)),
                                                     element(0x1654AE6B, video_track(640, 360))}))});
    // The expected 9999 ms is 33333 µs per frame times 300 frames, which is 9,999,900 µs,
    // truncated to whole milliseconds.
    const Bytes avi = riff("AVI ", cat({text("LIST"), le32(68), text("hdrl"), avih(33333, 300, 320, 240)}));
    const Bytes png = cat({raw({0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A}), be32(13), text("IHDR"), be32(7),
                           be32(5), zeros(40)});
    // Mp4 and Mov share the same bytes, as do Webm and Mkv, so each pair is read by one reader. A
    // zero width or height, a mismatched format, or an empty file gives nullopt rather than a
    // probe.
    struct Case {
        const char* name;
        MediaFormat format;
        Bytes bytes;
        std::optional<MediaProbe> expected;
    } cases[] = {
        {"jpeg_turned", MediaFormat::Jpg, jpeg(4000, 3000), MediaProbe{3000, 4000, std::nullopt}},
        {"png", MediaFormat::Png, png, MediaProbe{7, 5, std::nullopt}},
        {"mp4", MediaFormat::Mp4, mp4, MediaProbe{1920, 1080, 10000}},
        {"mov_same_reader", MediaFormat::Mov, mp4, MediaProbe{1920, 1080, 10000}},
        {"webm", MediaFormat::Webm, webm, MediaProbe{640, 360, 5000}},
        {"mkv_same_reader", MediaFormat::Mkv, webm, MediaProbe{640, 360, 5000}},
        {"avi", MediaFormat::Avi, avi, MediaProbe{320, 240, 9999}},
        // The format decides the reader, whatever the name says.
        {"jpeg_data_read_as_png", MediaFormat::Png, jpeg(10, 10), std::nullopt},
        {"gif_zero_screen", MediaFormat::Gif, cat({text("GIF89a"), le16(0), le16(0), zeros(10)}), std::nullopt},
        {"jpeg_zero_width", MediaFormat::Jpg, jpeg(0, 10), std::nullopt},
        {"avi_zero_height", MediaFormat::Avi, riff("AVI ", avih(1000, 1000, 320, 0)), std::nullopt},
        {"empty_png", MediaFormat::Png, {}, std::nullopt},
        {"empty_avi", MediaFormat::Avi, {}, std::nullopt},
    };
    for (const Case& c : cases) {
        // Each case is written under its own name, so cases never share a file in the one
        // directory.
        EXPECT_EQ(probe_file(write_file(dir / c.name, c.bytes), c.format), c.expected) << c.name;
    }
}

TEST(ProbeFile, FailuresAreLoggedAtDebugAndGiveNone) {
    quorvane_test::LogCapture& logger = quorvane_test::log_capture();
    TempDir dir;
    // The data ends partway through a segment, so the reader runs out of file.
    const Bytes truncated_jpeg = cat({soi(), raw({0xFF, 0xE0, 0x00, 0x10}), text("JFIF")});
    const Bytes bad_ebml = cat({ebml_header("webm"), raw({0x0F, 0x81})});
    struct Case {
        const char* name;
        std::filesystem::path path;
        MediaFormat format;
        std::string detail;  // expected within the logged message
    } cases[] = {
        {"truncated_jpeg", write_file(dir / "cut.jpg", truncated_jpeg), MediaFormat::Jpg, "unexpected end of file"},
        {"invalid_ebml_id", write_file(dir / "bad.webm", bad_ebml), MediaFormat::Webm, "invalid EBML element ID"},
        {"missing_file", dir.path() / "gone.mp4", MediaFormat::Mp4, "No such file or directory"},
        {"directory", dir.path(), MediaFormat::Jpg, "Is a directory"},
        // A named pipe is opened without blocking; reading it at an offset then fails.
        {"named_pipe", [&] {
             const auto fifo = dir.path() / "pipe.jpg";
             // A failed mkfifo is recorded, but the case still runs with that path.
             EXPECT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
             return fifo;
         }(),
         MediaFormat::Jpg, "Illegal seek"},
    };
    for (const Case& c : cases) {
        // Cleared for each case so the count below sees only the lines from this call.
        logger.clear();
        EXPECT_EQ(probe_file(c.path, c.format), std::nullopt) << c.name;
        const auto lines = logger.lines("quorvane_lib::library::probe");
        // ASSERT ends the test when there is not exactly one line, because lines[0] below would
        // otherwise be read out of range.
        ASSERT_EQ(lines.size(), 1u) << c.name;
        EXPECT_EQ(lines[0].level, logging::Level::Debug) << c.name;
        const std::string prefix = "读取 " + c.path.string() + " 的尺寸失败：";
        // rfind with a start position of 0 can only match at the beginning, so this checks that
        // the message starts with the prefix built around the path.
        EXPECT_EQ(lines[0].message.rfind(prefix, 0), 0u) << c.name << ": " << lines[0].message;
        EXPECT_NE(lines[0].message.find(c.detail), std::string::npos) << c.name << ": " << lines[0].message;
    }
    // Structural surprises that are not errors give none without a line.
    logger.clear();
    // A file holding only an ftyp box has no moov. The probe gives nullopt, but this is not an
    // error, so nothing is logged.
    EXPECT_EQ(probe_file(write_file(dir / "no_moov.mp4", ftyp("isom")), MediaFormat::Mp4), std::nullopt);
    EXPECT_TRUE(logger.lines("quorvane_lib::library::probe").empty());
}

// The buffered file reader must read exactly what the span reader reads, across
// buffer boundaries, backward and forward seeks, large reads and the end of the file.
TEST(FileSource, ReadsLikeTheSpanSource) {
    TempDir dir;
    // Three full buffers plus 123 bytes, so reads cross buffer boundaries and the tail is shorter
    // than a buffer.
    Bytes data(3 * FileSource::kBufferSize + 123);
    // The value depends on both the low bits and the higher bits of the index, so a read taken
    // from the wrong place gives different bytes.
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(i * 7 + (i >> 8));
    const auto path = write_file(dir / "data.bin", data);

    FileSource file;
    auto length = file.open(path);
    ASSERT_TRUE(length);
    EXPECT_EQ(*length, data.size());
    SpanSource span(data);

    struct Step {
        std::uint64_t seek;  // where to go first
        std::size_t read;    // then how many bytes to ask for
    } steps[] = {
        {0, 10},     {8190, 4},    {100, 20000},  {9000, 1},   {8192, 8192},   {5, 3},
        {24000, 700}, {data.size() - 2, 10}, {data.size(), 4}, {data.size() + 100, 4}, {1, 8191},
    };
    // Seeks to the end and past it (data.size() + 100) must succeed on both sources and give the
    // same count.
    for (const Step& s : steps) {
        ASSERT_TRUE(file.seek(s.seek));
        ASSERT_TRUE(span.seek(s.seek));
        Bytes a(s.read), b(s.read);
        auto got_a = file.read(a);
        auto got_b = span.read(b);
        ASSERT_TRUE(got_a && got_b);
        // Both buffers start zeroed, so after a short read the unread tails match. The count check
        // is what catches a read of the wrong length.
        EXPECT_EQ(*got_a, *got_b) << "at " << s.seek;
        EXPECT_EQ(a, b) << "at " << s.seek;
        // The read must advance both sources by the same amount.
        EXPECT_EQ(file.position(), span.position());
    }
}

// skip accepts counts up to kMaxOffset even on a 16-byte source. It fails only when the count, or
// the count added to the current position, is larger than kMaxOffset, e.g. 10 + kMaxOffset.
TEST(Skip, CountLimitsMatchTheFileOffsetRange) {
    const Bytes data = zeros(16);
    struct Case {
        const char* name;
        std::uint64_t start;
        std::uint64_t count;
        bool ok;
    } cases[] = {
        {"inside", 0, 8, true},
        {"past_end", 0, 1000, true},
        {"largest_count", 0, kMaxOffset, true},
        {"count_too_large", 0, kMaxOffset + 1, false},
        {"sum_too_large", 10, kMaxOffset, false},
    };
    for (const Case& c : cases) {
        SpanSource source(data);
        ASSERT_TRUE(source.seek(c.start));
        auto result = skip(source, c.count);
        EXPECT_EQ(result.has_value(), c.ok) << c.name;
        if (c.ok) {
            // Skipping past the end is not an error: the position lands beyond the data, e.g. 0 +
            // 1000 = 1000.
            EXPECT_EQ(source.position(), c.start + c.count) << c.name;
        }
    }
    SpanSource source(data);
    auto too_large = skip(source, kMaxOffset + 1);
    ASSERT_FALSE(too_large);
    EXPECT_NE(too_large.error().message().find("skip count too large"), std::string::npos);
}

}  // namespace
}  // namespace quorvane_lib::library::probe
