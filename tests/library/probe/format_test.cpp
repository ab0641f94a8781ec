/*
 * Tests media format naming and detection: the fixed format table, mapping extensions and file
 * names to formats, and recognising a format from a file's first bytes. Sniffing is checked four
 * ways per case: on bytes and on a written file, each with and without the flag for a known format
 * the catalogue does not show. Further tests fix the 64-byte look-ahead and show that directories,
 * missing files and pipes yield nothing.
 */
#include "library/probe/format.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <optional>
#include <string>

#include "library/probe/bytes.hpp"
#include "support/temp_dir.hpp"

namespace quorvane_lib::library::probe {
namespace {

using namespace quorvane_test::bytes;
using quorvane_test::TempDir;

// Indices run 0 to 9, with the five image formats before the five video formats.
TEST(MediaFormatTable, IndexKindAndCanonicalExtension) {
    struct Case {
        MediaFormat format;
        int index;
        MediaKind kind;
        std::string_view extension;
    } cases[] = {
        {MediaFormat::Jpg, 0, MediaKind::Image, "jpg"},  {MediaFormat::Png, 1, MediaKind::Image, "png"},
        {MediaFormat::Gif, 2, MediaKind::Image, "gif"},  {MediaFormat::Webp, 3, MediaKind::Image, "webp"},
        {MediaFormat::Bmp, 4, MediaKind::Image, "bmp"},  {MediaFormat::Mp4, 5, MediaKind::Video, "mp4"},
        {MediaFormat::Mov, 6, MediaKind::Video, "mov"},  {MediaFormat::Webm, 7, MediaKind::Video, "webm"},
        {MediaFormat::Mkv, 8, MediaKind::Video, "mkv"},  {MediaFormat::Avi, 9, MediaKind::Video, "avi"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.format.index(), c.index);
        EXPECT_EQ(c.format.kind(), c.kind) << c.extension;
        EXPECT_EQ(c.format.extension(), c.extension);
        // The canonical extension names its own format back.
        EXPECT_EQ(format_from_extension(c.extension), c.format);
    }
    // The kinds' wire names are lower case.
    EXPECT_EQ(wire_name(MediaKind::Image), "image");
    EXPECT_EQ(wire_name(MediaKind::Video), "video");
}

// Aliases map to one format, and ASCII case is ignored. Surrounding spaces, a leading point, an
// embedded NUL and unlisted names give nothing.
TEST(FormatFromExtension, AliasesCaseAndUnknownNames) {
    struct Case {
        std::string extension;
        std::optional<MediaFormat> expected;
    } cases[] = {
        {"JPEG", MediaFormat::Jpg}, {"Jpe", MediaFormat::Jpg}, {"jpg", MediaFormat::Jpg},
        {"M4V", MediaFormat::Mp4},  {"mP4", MediaFormat::Mp4}, {"WebM", MediaFormat::Webm},
        {"tiff", std::nullopt},     {"jfif", std::nullopt},    {"", std::nullopt},
        {" jpg", std::nullopt},     {"jpg ", std::nullopt},    {".jpg", std::nullopt},
        {"jpegs", std::nullopt},    {std::string("jp\0g", 4), std::nullopt},
        // Only ASCII letters fold: the dotless capital I (U+0130) does not become i.
        {"g\xC4\xB0" "f", std::nullopt},
    };
    // The quotes in the failure message make leading or trailing spaces visible.
    for (const Case& c : cases) EXPECT_EQ(format_from_extension(c.extension), c.expected) << '"' << c.extension << '"';
}

// A name counts by what follows its last point alone.
TEST(FormatFromName, TheTextAfterTheLastPoint) {
    // ".jpg" counts because "jpg" follows its last point. A trailing point leaves an empty
    // extension, and a name with no point has none.
    struct Case {
        std::string name;
        std::optional<MediaFormat> expected;
    } cases[] = {
        {"photo.JPG", MediaFormat::Jpg},     {"clip.tar.mkv", MediaFormat::Mkv}, {".jpg", MediaFormat::Jpg},
        {"photo.JPG.txt", std::nullopt},     {"photo.jpg.", std::nullopt},       {"photo.jpg..", std::nullopt},
        {"jpg", std::nullopt},               {"photo", std::nullopt},            {"", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(format_from_name(c.name), c.expected) << '"' << c.name << '"';
}

struct SniffCase {
    const char* name;
    // The same bytes are checked directly and as a file's whole content.
    Bytes head;
    std::optional<MediaFormat> expected;
    // Reported only through sniff_head and sniff_file. sniff_bytes and sniff_format give nothing
    // for these cases.
    bool other_format = false;  // clearly a format the catalogue does not show
};

std::vector<SniffCase> sniff_cases() {
    const Bytes png_signature = raw({0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A});
    // The 4-byte magic and 64 zeros put "webm" at offset 68, outside the first 64 bytes. Only the
    // magic is seen, so the result is Mkv.
    Bytes webm_far = cat({raw({0x1A, 0x45, 0xDF, 0xA3}), zeros(64), text("webm")});
    return {
        {"jpeg_two_bytes", raw({0xFF, 0xD8}), std::nullopt},
        {"jpeg_three_bytes", raw({0xFF, 0xD8, 0xFF}), MediaFormat::Jpg},
        {"png", cat({png_signature, zeros(20)}), MediaFormat::Png},
        {"png_seven_bytes", Bytes(png_signature.begin(), png_signature.begin() + 7), std::nullopt},
        {"gif87a", text("GIF87a"), MediaFormat::Gif},
        {"gif89a", cat({text("GIF89a"), zeros(7)}), MediaFormat::Gif},
        {"gif_other_version", text("GIF88a"), std::nullopt},
        {"riff_avi", riff("AVI ", {}), MediaFormat::Avi},
        {"riff_webp", riff("WEBP", {}), MediaFormat::Webp},
        {"riff_wave", riff("WAVE", cat({text("BM"), zeros(40)})), std::nullopt},
        // RIFF shorter than 12 bytes falls through to the later tests.
        {"riff_eleven_bytes", cat({text("RIFF"), zeros(7)}), std::nullopt},
        {"bmp_25_bytes", cat({text("BM"), zeros(23)}), std::nullopt},
        {"bmp_26_bytes", cat({text("BM"), zeros(24)}), MediaFormat::Bmp},
        {"ebml_webm_doctype", ebml_header("webm"), MediaFormat::Webm},
        {"ebml_matroska_doctype", ebml_header("matroska"), MediaFormat::Mkv},
        {"ebml_webm_beyond_64", webm_far, MediaFormat::Mkv},
        {"ebml_magic_only", raw({0x1A, 0x45, 0xDF, 0xA3}), MediaFormat::Mkv},
        {"ftyp_qt", cat({ftyp("qt  "), zeros(8)}), MediaFormat::Mov},
        {"ftyp_isom", cat({ftyp("isom"), zeros(8)}), MediaFormat::Mp4},
        {"ftyp_m4v", ftyp("M4V "), MediaFormat::Mp4},
        {"ftyp_mp42_video_brands", ftyp("mp42", {"isom", "mp42", "avc1"}), MediaFormat::Mp4},
        // Still images and image sequences in ISO boxes are no movie, whatever brand comes first.
        {"ftyp_avif", ftyp("avif", {"avif", "mif1", "miaf"}), std::nullopt, true},
        {"ftyp_avif_sequence", ftyp("avis", {"avis", "msf1", "iso8", "mif1", "miaf"}), std::nullopt, true},
        {"ftyp_heic", ftyp("heic", {"mif1", "heic"}), std::nullopt, true},
        {"ftyp_heix", ftyp("heix", {}), std::nullopt, true},
        {"ftyp_heif_major_mif1", ftyp("mif1", {"heic"}), std::nullopt, true},
        {"ftyp_isom_compatible_with_images", ftyp("isom", {"isom", "mif1"}), std::nullopt, true},
        {"ftyp_hevc_sequence", ftyp("hevc", {"msf1"}), std::nullopt, true},
        {"ftyp_canon_raw", ftyp("crx ", {"crx ", "isom"}), std::nullopt, true},
        {"ftyp_jpeg_2000", ftyp("jp2 ", {"jp2 "}), std::nullopt, true},
        {"ftyp_qt_with_image_brand", ftyp("qt  ", {"qt  ", "heic"}), std::nullopt, true},
        // Only brands inside the ftyp box count: "mif1" beyond its end is another box's bytes.
        {"ftyp_brand_after_the_box", cat({ftyp("isom", {"isom"}), be32(12), text("mif1"), zeros(4)}),
         MediaFormat::Mp4},
        {"quicktime_wide", cat({be32(8), text("wide"), be32(8)}), MediaFormat::Mov},
        {"quicktime_mdat", cat({be32(16), text("mdat"), zeros(8)}), MediaFormat::Mov},
        {"quicktime_pnot", cat({be32(20), text("pnot"), zeros(12)}), MediaFormat::Mov},
        {"atom_eleven_bytes", cat({be32(8), text("moov"), zeros(3)}), std::nullopt},
        {"text", text("hello, this is not a picture at all"), std::nullopt},
        {"empty", {}, std::nullopt},
    };
}

TEST(SniffFormat, FirstBytesNameTheFormat) {
    TempDir dir;
    for (const SniffCase& c : sniff_cases()) {
        // Each case gets its own file, named after it, in the temporary directory.
        const auto file = write_file(dir / c.name, c.head);
        EXPECT_EQ(sniff_bytes(c.head), c.expected) << c.name;
        EXPECT_EQ(sniff_format(file), c.expected) << c.name;
        EXPECT_EQ(sniff_head(c.head), (Sniffed{c.expected, c.other_format})) << c.name;
        EXPECT_EQ(sniff_file(file), (Sniffed{c.expected, c.other_format})) << c.name;
    }
}

TEST(SniffFormat, OnlyTheFirst64BytesCount) {
    // "webm" at bytes 61-64 straddles the limit, so the search cannot see it.
    Bytes head = cat({raw({0x1A, 0x45, 0xDF, 0xA3}), zeros(57), text("webm")});
    EXPECT_EQ(sniff_bytes(head), MediaFormat::Mkv);
    // With one zero fewer, "webm" sits at offsets 60 to 63 and lies wholly inside the window.
    head = cat({raw({0x1A, 0x45, 0xDF, 0xA3}), zeros(56), text("webm")});
    EXPECT_EQ(sniff_bytes(head), MediaFormat::Webm);
}

TEST(SniffFormat, UnreadablePathsNameNothing) {
    TempDir dir;
    EXPECT_EQ(sniff_format(dir.path()), std::nullopt);  // a directory
    EXPECT_EQ(sniff_format(dir.path() / "missing.jpg"), std::nullopt);
    // A named pipe without a writer must not block the caller.
    const auto fifo = dir.path() / "pipe.jpg";
    // The pipe is made with owner-only access. A failure here stops the test before the blocking
    // check.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_EQ(sniff_format(fifo), std::nullopt);
}

}  // namespace
}  // namespace quorvane_lib::library::probe
