// Probes real files made at test time by Debian's media tools (ffmpeg, ImageMagick,
// cwebp, exiftool), with the values they were made with as the expectation.

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "library/probe/bytes.hpp"

#include "library/probe/format.hpp"
#include "library/probe/probe.hpp"
#include "support/temp_dir.hpp"

namespace quorvane_lib::library::probe {
namespace {

using quorvane_test::TempDir;

struct RealFile {
    const char* name;
    const char* file;    // made in a fresh folder
    const char* recipe;  // shell commands run in that folder
    std::optional<MediaFormat> sniffed;
    std::optional<MediaProbe> expected;
};

// One second of a moving test picture; the encoder is built into ffmpeg.
#define CLIP "ffmpeg -loglevel error -nostdin -y -f lavfi -i testsrc=size=320x240:rate=25 -t 1 "
#define CLIP_3S "ffmpeg -loglevel error -nostdin -y -f lavfi -i testsrc=size=320x240:rate=25 -t 3 "
#define STILL "convert -size 400x300 gradient:red-blue "

const RealFile kFiles[] = {
    {"jpeg", "out.jpg", "convert -size 640x480 gradient:red-blue out.jpg", MediaFormat::Jpg, MediaProbe{640, 480, {}}},
    {"jpeg_progressive", "out.jpg", "convert -size 641x479 gradient: -interlace plane out.jpg", MediaFormat::Jpg,
     MediaProbe{641, 479, {}}},
    {"jpeg_orientation_6", "out.jpg", STILL "out.jpg && exiftool -q -overwrite_original -n -Orientation=6 out.jpg",
     MediaFormat::Jpg, MediaProbe{300, 400, {}}},
    {"jpeg_orientation_3", "out.jpg", STILL "out.jpg && exiftool -q -overwrite_original -n -Orientation=3 out.jpg",
     MediaFormat::Jpg, MediaProbe{400, 300, {}}},
    {"jpeg_named_png", "out.png", "convert -size 50x40 xc:red jpg:out.png", MediaFormat::Jpg, MediaProbe{50, 40, {}}},
    {"png", "out.png", "convert -size 333x222 xc:orange out.png", MediaFormat::Png, MediaProbe{333, 222, {}}},
    {"gif", "out.gif", "convert -size 120x80 xc:green out.gif", MediaFormat::Gif, MediaProbe{120, 80, {}}},
    {"bmp", "out.bmp", "convert -size 64x48 xc:blue out.bmp", MediaFormat::Bmp, MediaProbe{64, 48, {}}},
    {"bmp_v3", "out.bmp", "convert -size 65x49 xc:blue BMP3:out.bmp", MediaFormat::Bmp, MediaProbe{65, 49, {}}},
    {"bmp_os2_core_header", "out.bmp", "convert -size 66x50 xc:blue BMP2:out.bmp", MediaFormat::Bmp,
     MediaProbe{66, 50, {}}},
    {"webp_lossy", "out.webp", STILL "in.png && cwebp -quiet in.png -o out.webp", MediaFormat::Webp,
     MediaProbe{400, 300, {}}},
    {"webp_lossless", "out.webp", STILL "in.png && cwebp -quiet -lossless in.png -o out.webp", MediaFormat::Webp,
     MediaProbe{400, 300, {}}},
    {"webp_alpha", "out.webp",
     "convert -size 301x199 xc:none -fill red -draw 'circle 150,100 150,150' in.png && "
     "cwebp -quiet in.png -o out.webp",
     MediaFormat::Webp, MediaProbe{301, 199, {}}},
    {"mp4", "out.mp4", CLIP "-c:v mpeg4 out.mp4", MediaFormat::Mp4, MediaProbe{320, 240, 1000}},
    {"mp4_faststart", "out.mp4", CLIP "-c:v mpeg4 -movflags +faststart out.mp4", MediaFormat::Mp4,
     MediaProbe{320, 240, 1000}},
    {"mov", "out.mov", CLIP "-c:v mpeg4 out.mov", MediaFormat::Mov, MediaProbe{320, 240, 1000}},
    {"mp4_rotated_90", "out.mp4", CLIP "-c:v mpeg4 out.mp4 && exiftool -q -overwrite_original -Rotation=90 out.mp4",
     MediaFormat::Mp4, MediaProbe{240, 320, 1000}},
    {"mp4_audio_only", "out.mp4",
     "ffmpeg -loglevel error -nostdin -y -f lavfi -i sine=duration=1 -c:a aac out.mp4", MediaFormat::Mp4,
     std::nullopt},
    {"webm", "out.webm", CLIP "-c:v libvpx -b:v 200k out.webm", MediaFormat::Webm, MediaProbe{320, 240, 1000}},
    {"mkv", "out.mkv", CLIP "-c:v mpeg4 out.mkv", MediaFormat::Mkv, MediaProbe{320, 240, 1000}},
    // Written to a pipe, the muxer cannot go back: Segment and Clusters keep unknown sizes.
    {"mkv_streamed", "out.mkv", CLIP "-c:v mpeg4 -f matroska - | cat > out.mkv", MediaFormat::Mkv,
     MediaProbe{320, 240, 1000}},
    {"avi", "out.avi", CLIP "-c:v mpeg4 out.avi", MediaFormat::Avi, MediaProbe{320, 240, 1000}},
    // Fragmented, with no movie-extends header: the movie header says 0 (empty moov) or
    // only the first fragment's part; the fragments tell the whole.
    {"mp4_fragmented_empty_moov", "out.mp4", CLIP_3S "-c:v mpeg4 -g 25 -movflags frag_keyframe+empty_moov out.mp4",
     MediaFormat::Mp4, MediaProbe{320, 240, 3000}},
    {"mp4_fragmented_keyframes", "out.mp4", CLIP_3S "-c:v mpeg4 -g 25 -movflags frag_keyframe out.mp4",
     MediaFormat::Mp4, MediaProbe{320, 240, 3000}},
    {"mov_fragmented_keyframes", "out.mov", CLIP_3S "-c:v mpeg4 -g 25 -movflags frag_keyframe out.mov",
     MediaFormat::Mov, MediaProbe{320, 240, 3000}},
    // Images in ISO boxes are no movie.
    {"avif", "out.avif", STILL "out.avif", std::nullopt, std::nullopt},
    {"heic", "out.heic", STILL "out.heic", std::nullopt, std::nullopt},
};

#undef CLIP
#undef CLIP_3S
#undef STILL

class RealFiles : public testing::TestWithParam<RealFile> {};

TEST_P(RealFiles, SniffAndProbe) {
    const RealFile& c = GetParam();
    TempDir dir;
    const std::string command = "cd '" + dir.path().string() + "' && (" + c.recipe + ")";
    ASSERT_EQ(std::system(command.c_str()), 0)
        << "could not make the file (the tests need ffmpeg, imagemagick, webp and libimage-exiftool-perl): "
        << c.recipe;
    const auto path = dir.path() / c.file;
    const auto format = sniff_format(path);
    EXPECT_EQ(format, c.sniffed);
    if (format) {
        EXPECT_EQ(probe_file(path, *format), c.expected);
    }
}

// Inserts a movie-extends header saying `duration` (in the movie's units) at the start of
// the mvex box, growing mvex and moov to match. ffmpeg never writes one; with fragment
// offsets relative to each moof and no random-access index, the file stays valid.
void add_movie_extends_header(const std::filesystem::path& file, std::uint32_t duration) {
    using namespace quorvane_test::bytes;
    std::ifstream in(file, std::ios::binary);
    Bytes data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto size_at = [&](std::size_t at) {
        return (std::size_t{data[at]} << 24) | (std::size_t{data[at + 1]} << 16) | (std::size_t{data[at + 2]} << 8) |
               data[at + 3];
    };
    const auto find_box = [&](std::size_t start, std::size_t end, std::string_view type) -> std::size_t {
        for (std::size_t at = start; at + 8 <= end && size_at(at) >= 8; at += size_at(at)) {
            if (std::string_view(reinterpret_cast<const char*>(&data[at + 4]), 4) == type) return at;
        }
        throw std::runtime_error("no " + std::string(type) + " box");
    };
    const auto grow = [&](std::size_t at, std::size_t by) {
        const Bytes size = be32(size_at(at) + by);
        std::copy(size.begin(), size.end(), data.begin() + static_cast<std::ptrdiff_t>(at));
    };
    const std::size_t moov = find_box(0, data.size(), "moov");
    const std::size_t mvex = find_box(moov + 8, moov + size_at(moov), "mvex");
    const Bytes header = mehd(duration);
    data.insert(data.begin() + static_cast<std::ptrdiff_t>(mvex + 8), header.begin(), header.end());
    grow(mvex, header.size());
    grow(moov, header.size());
    write_file(file, data);
}

TEST(RealFragmentedMp4, TakesTheMovieExtendsHeadersDuration) {
    TempDir dir;
    const std::string command = "cd '" + dir.path().string() +
                                "' && ffmpeg -loglevel error -nostdin -y -f lavfi -i testsrc=size=320x240:rate=25 -t 2 "
                                "-c:v mpeg4 -movflags frag_keyframe+empty_moov+default_base_moof+skip_trailer out.mp4";
    ASSERT_EQ(std::system(command.c_str()), 0) << "could not make the file (the tests need ffmpeg)";
    const auto path = dir.path() / "out.mp4";
    EXPECT_EQ(probe_file(path, MediaFormat::Mp4), (MediaProbe{320, 240, 2000}));  // from the fragments
    // A header saying otherwise shows whose word counts. ffmpeg's movie timescale is 1000.
    add_movie_extends_header(path, 1500);
    const std::string check = "ffprobe -v error '" + path.string() + "'";
    ASSERT_EQ(std::system(check.c_str()), 0) << "the edited file is no longer valid";
    EXPECT_EQ(probe_file(path, MediaFormat::Mp4), (MediaProbe{320, 240, 1500}));
}

INSTANTIATE_TEST_SUITE_P(Made, RealFiles, testing::ValuesIn(kFiles),
                         [](const testing::TestParamInfo<RealFile>& param) { return std::string(param.param.name); });

}  // namespace
}  // namespace quorvane_lib::library::probe
