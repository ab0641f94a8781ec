#include "library/picture/reduced_jpeg.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <span>
#include <string>
#include <vector>

#include "library/probe/bytes.hpp"
#include "support/jpeg_pictures.hpp"

namespace quorvane_lib::library::picture {
namespace {

namespace jpeg = quorvane_test::jpeg;
using jpeg::Rgb;

constexpr Rgb kRed{230, 20, 20};
constexpr Rgb kGreen{20, 200, 20};
constexpr Rgb kBlue{20, 20, 230};
constexpr Rgb kWhite{250, 250, 250};

// Four quarters in four colours: red, green above blue, white.
std::string quarters(int width, int height) {
    return jpeg::encode(width, height, [=](int x, int y) {
        const bool right = x >= width / 2;
        if (y < height / 2) return right ? kGreen : kRed;
        return right ? kWhite : kBlue;
    });
}

std::span<const std::uint8_t> bytes_of(const std::string& text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

std::string exif_block(std::uint16_t orientation) {
    const auto block = quorvane_test::bytes::exif(orientation, orientation % 2 == 0);
    return std::string(block.begin(), block.end());
}

std::optional<jpeg::Picture> reduce_and_decode(const std::string& file, unsigned fit) {
    auto reduced = reduced_jpeg(bytes_of(file), fit);
    if (!reduced) return std::nullopt;
    auto picture = jpeg::decode(*reduced);
    EXPECT_TRUE(picture.has_value()) << "the reduced copy does not decode";
    return picture;
}

// Each EXIF orientation, applied to the pixels, shows the picture as a viewer shows the original:
// the colours seen in the top-left, top-right, bottom-left and bottom-right quarters.
TEST(ReducedJpeg, TurnsThePictureUprightForEveryOrientation) {
    struct Case {
        std::uint16_t orientation;
        Rgb top_left, top_right, bottom_left, bottom_right;
    } cases[] = {
        {1, kRed, kGreen, kBlue, kWhite},   {2, kGreen, kRed, kWhite, kBlue},  // mirrored
        {3, kWhite, kBlue, kGreen, kRed},   {4, kBlue, kWhite, kRed, kGreen},  // half a turn; flipped
        {5, kRed, kBlue, kGreen, kWhite},   {6, kBlue, kRed, kWhite, kGreen},  // transposed; a quarter clockwise
        {7, kWhite, kGreen, kBlue, kRed},   {8, kGreen, kWhite, kRed, kBlue},  // transversed; a quarter back
    };
    const std::string stored = quarters(320, 160);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.orientation);
        const auto shown = reduce_and_decode(jpeg::with_segment(stored, 0xE1, exif_block(c.orientation)), 40);
        ASSERT_TRUE(shown.has_value());
        const bool turned = c.orientation >= 5;
        EXPECT_EQ(shown->width, turned ? 20 : 40);
        EXPECT_EQ(shown->height, turned ? 40 : 20);
        const int w = shown->width;
        const int h = shown->height;
        EXPECT_TRUE(jpeg::near(shown->at(w / 4, h / 4), c.top_left));
        EXPECT_TRUE(jpeg::near(shown->at(3 * w / 4, h / 4), c.top_right));
        EXPECT_TRUE(jpeg::near(shown->at(w / 4, 3 * h / 4), c.bottom_left));
        EXPECT_TRUE(jpeg::near(shown->at(3 * w / 4, 3 * h / 4), c.bottom_right));
    }
}

// The decoder scales by eighths: the smallest step whose longer side reaches the fit, and
// nothing when no step below the original does.
TEST(ReducedJpeg, ChoosesTheSmallestEighthThatStillFits) {
    const std::string file = quarters(800, 600);
    struct Case {
        unsigned fit;
        int width;  // 0: no reduced copy
        int height;
    } cases[] = {
        {1, 100, 75}, {100, 100, 75}, {101, 200, 150}, {450, 500, 375}, {700, 700, 525}, {701, 0, 0}, {800, 0, 0},
        {4096, 0, 0}, {0, 0, 0}, {kLargestFit + 1, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fit);
        const auto reduced = reduce_and_decode(file, c.fit);
        if (c.width == 0) {
            EXPECT_FALSE(reduced.has_value());
            continue;
        }
        ASSERT_TRUE(reduced.has_value());
        EXPECT_EQ(reduced->width, c.width);
        EXPECT_EQ(reduced->height, c.height);
    }
    // A portrait picture is measured on its longer side too.
    const auto portrait = reduce_and_decode(quarters(600, 800), 100);
    ASSERT_TRUE(portrait.has_value());
    EXPECT_EQ(portrait->height, 100);
}

TEST(ReducedJpeg, CarriesTheColourProfileAlong) {
    std::string profile("ICC_PROFILE\0\x01\x01", 14);
    for (int i = 0; i < 3000; ++i) profile.push_back(static_cast<char>(i * 7));
    const auto reduced = reduced_jpeg(bytes_of(jpeg::with_segment(quarters(400, 300), 0xE2, profile)), 50);
    ASSERT_TRUE(reduced.has_value());
    const std::string segment = std::string("\xFF\xE2", 2) + static_cast<char>((profile.size() + 2) >> 8) +
                                static_cast<char>((profile.size() + 2) & 0xFF) + profile;
    EXPECT_NE(reduced->find(segment), std::string::npos);
    EXPECT_TRUE(jpeg::decode(*reduced).has_value());
    // Another APP2 payload is no profile and stays behind.
    const auto other = reduced_jpeg(bytes_of(jpeg::with_segment(quarters(400, 300), 0xE2, "FPXR\0\0\0\0")), 50);
    ASSERT_TRUE(other.has_value());
    EXPECT_EQ(other->find("FPXR"), std::string::npos);
}

// Whatever is damaged or unusual goes out as the original, which the page judges itself.
TEST(ReducedJpeg, GivesNothingForWhatItCannotReduceSafely) {
    const std::string whole = quarters(800, 600);
    std::string huge_frame = whole;
    // The frame header's size fields, claiming 65,000 × 65,000 for a small body.
    const auto frame = huge_frame.find("\xFF\xC0");
    ASSERT_NE(frame, std::string::npos);
    huge_frame[frame + 5] = huge_frame[frame + 7] = static_cast<char>(0xFD);
    huge_frame[frame + 6] = huge_frame[frame + 8] = static_cast<char>(0xE8);
    std::string corrupt_middle = whole;
    for (std::size_t i = whole.size() / 2; i < whole.size() / 2 + 64; ++i) corrupt_middle[i] = static_cast<char>(0xFF);

    struct Case {
        const char* what;
        std::string file;
    } cases[] = {
        {"cut short", whole.substr(0, whole.size() * 6 / 10)},
        {"a stretch of marker bytes in the scan", corrupt_middle},
        {"a frame far larger than its data", huge_frame},
        {"CMYK", jpeg::encode(800, 600, [](int, int) { return kRed; }, TJPF_CMYK)},
        {"not a JPEG", std::string("\x89PNG\r\n\x1A\n", 8) + std::string(5000, 'x')},
        {"only the start marker", std::string("\xFF\xD8", 2)},
        {"nothing", ""},
    };
    for (const auto& c : cases) {
        EXPECT_FALSE(reduced_jpeg(bytes_of(c.file), 100).has_value()) << c.what;
    }
}

// A grey picture from the system encoder, which codes progressively or arithmetically when its
// environment asks for it.
std::string grey_coded(const std::vector<const char*>& codings, int width, int height) {
    for (const char* coding : codings) setenv(coding, "1", 1);
    auto file = jpeg::encode(width, height, [](int, int) { return Rgb{128, 128, 128}; });
    for (const char* coding : codings) unsetenv(coding);
    return file;
}

// A valid baseline JPEG of `width` × `height` whose three components come in three scans, one after
// another, coded with one-code tables so that every block (a zero difference, then the end of the
// block) takes two zero bits: a megabyte declares a hundred megapixels.
std::string grey_in_separate_scans(int width, int height) {
    auto segment = [](std::uint8_t code, const std::string& payload) {
        const auto length = payload.size() + 2;
        return std::string{'\xFF', static_cast<char>(code), static_cast<char>(length >> 8),
                           static_cast<char>(length & 0xFF)} +
               payload;
    };
    auto be16 = [](int value) { return std::string{static_cast<char>(value >> 8), static_cast<char>(value & 0xFF)}; };
    const std::string one_code = std::string(1, '\1') + std::string(15, '\0') + std::string(1, '\0');
    std::string file = "\xFF\xD8";
    file += segment(0xDB, std::string(1, '\0') + std::string(64, '\1'));
    file += segment(0xC0, "\x08" + be16(height) + be16(width) + std::string("\x03\x01\x11\x00\x02\x11\x00\x03\x11\x00", 10));
    file += segment(0xC4, std::string(1, '\x00') + one_code + std::string(1, '\x10') + one_code);
    const std::size_t blocks = static_cast<std::size_t>((width + 7) / 8) * ((height + 7) / 8);
    // Four blocks a byte; the last byte, if any, is filled with one bits.
    std::string data(blocks / 4, '\0');
    if (blocks % 4 != 0) data += static_cast<char>(0xFF >> (2 * (blocks % 4)));
    for (char component : {'\1', '\2', '\3'}) {
        file += segment(0xDA, std::string{'\1', component, '\0', '\0', '\x3F', '\0'}) + data;
    }
    return file + "\xFF\xD9";
}

// Frames in several scans (progressive, or components one after another) and arithmetic-coded ones
// cost the decoder memory or time by their stored size, not by their data or the size asked for, so
// large ones are left as they are; small ones, and a large baseline frame in one scan, are reduced.
TEST(ReducedJpeg, ReducesFramesDecodedWholeOnlyWhenSmall) {
    struct Case {
        const char* what;
        std::vector<const char*> codings;
        int width;
        int height;
        bool reduced;
    } cases[] = {
        {"large baseline", {}, 6000, 4500, true},
        {"small progressive", {"TJ_PROGRESSIVE"}, 1600, 1200, true},
        {"small arithmetic", {"TJ_ARITHMETIC"}, 1600, 1200, true},
        {"large progressive", {"TJ_PROGRESSIVE"}, 6000, 4500, false},
        {"large arithmetic", {"TJ_ARITHMETIC"}, 6000, 4500, false},
        {"large arithmetic progressive", {"TJ_ARITHMETIC", "TJ_PROGRESSIVE"}, 6000, 4500, false},
    };
    for (const auto& c : cases) {
        const auto file = grey_coded(c.codings, c.width, c.height);
        EXPECT_EQ(reduced_jpeg(bytes_of(file), 256).has_value(), c.reduced) << c.what;
    }
    EXPECT_TRUE(reduced_jpeg(bytes_of(grey_in_separate_scans(1600, 1200)), 256).has_value()) << "small, separate scans";
    EXPECT_FALSE(reduced_jpeg(bytes_of(grey_in_separate_scans(6000, 4500)), 256).has_value()) << "large, separate scans";
}

}  // namespace
}  // namespace quorvane_lib::library::picture
