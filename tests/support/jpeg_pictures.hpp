#pragma once

// Real JPEG files made at test time with the system's encoder, segments spliced into them, and
// decoding of what came back, for the tests of reduced pictures.

#include <turbojpeg.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace quorvane_test::jpeg {

using Rgb = std::array<std::uint8_t, 3>;

struct Picture {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgb;
    Rgb at(int x, int y) const {
        const auto i = (static_cast<std::size_t>(y) * width + x) * 3;
        return {rgb[i], rgb[i + 1], rgb[i + 2]};
    }
};

// A baseline JPEG of `width` × `height` whose pixels `colour(x, y)` gives.
inline std::string encode(int width, int height, const std::function<Rgb(int, int)>& colour, int format = TJPF_RGB) {
    const int channels = tjPixelSize[format];
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width) * height * channels);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const Rgb c = colour(x, y);
            for (int k = 0; k < channels; ++k) pixels[(static_cast<std::size_t>(y) * width + x) * channels + k] = c[k % 3];
        }
    }
    tjhandle encoder = tjInitCompress();
    unsigned char* out = nullptr;
    unsigned long size = 0;
    const int failed =
        tjCompress2(encoder, pixels.data(), width, 0, height, format, &out, &size, TJSAMP_444, 95, 0);
    tjDestroy(encoder);
    if (failed != 0) throw std::runtime_error("cannot encode a test JPEG");
    std::string bytes(reinterpret_cast<const char*>(out), size);
    tjFree(out);
    return bytes;
}

// `jpeg` with a segment (marker `code`, `payload`) placed right after its start marker.
inline std::string with_segment(const std::string& jpeg, std::uint8_t code, const std::string& payload) {
    const auto length = payload.size() + 2;
    std::string segment{'\xFF', static_cast<char>(code), static_cast<char>(length >> 8), static_cast<char>(length & 0xFF)};
    return jpeg.substr(0, 2) + segment + payload + jpeg.substr(2);
}

// The pixels of a JPEG, or none when the decoder refuses it.
inline std::optional<Picture> decode(const std::string& jpeg) {
    tjhandle decoder = tjInitDecompress();
    Picture picture;
    int subsampling = 0;
    int colour_space = 0;
    const auto* data = reinterpret_cast<const unsigned char*>(jpeg.data());
    bool ok = tjDecompressHeader3(decoder, data, jpeg.size(), &picture.width, &picture.height, &subsampling,
                                  &colour_space) == 0;
    if (ok) {
        picture.rgb.resize(static_cast<std::size_t>(picture.width) * picture.height * 3);
        ok = tjDecompress2(decoder, data, jpeg.size(), picture.rgb.data(), picture.width, 0, picture.height, TJPF_RGB,
                           0) == 0;
    }
    tjDestroy(decoder);
    if (!ok) return std::nullopt;
    return picture;
}

// Whether `a` and `b` are the same colour but for the losses of two JPEG round trips.
inline bool near(Rgb a, Rgb b) {
    for (int k = 0; k < 3; ++k) {
        if (std::abs(int(a[k]) - int(b[k])) > 40) return false;
    }
    return true;
}

}  // namespace quorvane_test::jpeg
