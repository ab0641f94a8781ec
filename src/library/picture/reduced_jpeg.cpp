#include "library/picture/reduced_jpeg.hpp"

#include <turbojpeg.h>

// The decoder's own reading of the headers (this header needs FILE and size_t declared first).
#include <cstdio>
#include <jpeglib.h>

#include <algorithm>
#include <csetjmp>
#include <memory>
#include <vector>

#include "library/probe/byte_source.hpp"
#include "library/probe/jpeg.hpp"

namespace quorvane_lib::library::picture {

namespace {

// The decoded copy (three bytes a pixel, twice over while it is turned) stays under 150 MiB.
constexpr std::uint64_t kLargestPixels = 24'000'000;
constexpr int kQuality = 88;
// Three bytes a pixel in the order the encoder reads them.
constexpr int kChannels = 3;

struct Destroy {
    void operator()(void* handle) const { tjDestroy(handle); }
};
using Handle = std::unique_ptr<void, Destroy>;

struct Free {
    void operator()(unsigned char* buffer) const { tjFree(buffer); }
};

// The smallest reduction by eighths whose longer side still reaches `fit`.
std::optional<tjscalingfactor> reduction_for(unsigned longer, unsigned fit) {
    int count = 0;
    const tjscalingfactor* factors = tjGetScalingFactors(&count);
    if (factors == nullptr) return std::nullopt;
    std::optional<tjscalingfactor> best;
    for (int i = 0; i < count; ++i) {
        const tjscalingfactor factor = factors[i];
        if (factor.num >= factor.denom) continue;  // only ever smaller
        const auto scaled = static_cast<unsigned>(TJSCALED(static_cast<int>(longer), factor));
        if (scaled < fit) continue;
        if (!best || factor.num * best->denom < best->num * factor.denom) best = factor;
    }
    return best;
}

struct Refusal {
    jpeg_error_mgr base{};
    std::jmp_buf back{};
};

[[noreturn]] void give_up(j_common_ptr common) { std::longjmp(reinterpret_cast<Refusal*>(common->err)->back, 1); }
void say_nothing(j_common_ptr) {}

// Whether the decoder's memory or time follows the stored frame rather than the data or the
// reduced size, as the decoder itself judges from the headers up to the first scan: a frame that
// comes in several scans (progressive, or its components one after another) is first gathered as
// coefficients of the whole picture, two bytes a sample, and arithmetic coding decodes every block
// of the frame however little data there is. A file of a few kilobytes can declare gigapixels.
// None when the headers cannot be read.
std::optional<bool> costs_by_frame(std::span<const std::uint8_t> file) {
    jpeg_decompress_struct info{};
    Refusal errors;
    info.err = jpeg_std_error(&errors.base);
    errors.base.error_exit = give_up;
    errors.base.output_message = say_nothing;
    if (setjmp(errors.back) != 0) {
        jpeg_destroy_decompress(&info);
        return std::nullopt;
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, file.data(), static_cast<unsigned long>(file.size()));
    if (jpeg_read_header(&info, TRUE) != JPEG_HEADER_OK) {
        jpeg_destroy_decompress(&info);
        return std::nullopt;
    }
    const bool by_frame = info.arith_code != 0 || jpeg_has_multiple_scans(&info) != 0;
    jpeg_destroy_decompress(&info);
    return by_frame;
}

struct Pixels {
    std::vector<unsigned char> bytes;
    int width = 0;
    int height = 0;
};

// The stored pixels as they are meant to be seen: EXIF orientations 2 to 8 mirror and turn the
// picture by quarters (5 to 8 swap its sides).
Pixels upright(Pixels stored, std::uint16_t orientation) {
    if (orientation < 2 || orientation > 8) return stored;
    const int w = stored.width;
    const int h = stored.height;
    const bool swapped = orientation >= 5;
    Pixels out;
    out.width = swapped ? h : w;
    out.height = swapped ? w : h;
    out.bytes.resize(stored.bytes.size());
    for (int y = 0; y < out.height; ++y) {
        for (int x = 0; x < out.width; ++x) {
            int sx = x;
            int sy = y;
            switch (orientation) {
                case 2: sx = w - 1 - x; break;
                case 3: sx = w - 1 - x; sy = h - 1 - y; break;
                case 4: sy = h - 1 - y; break;
                case 5: sx = y; sy = x; break;
                case 6: sx = y; sy = h - 1 - x; break;
                case 7: sx = w - 1 - y; sy = h - 1 - x; break;
                case 8: sx = w - 1 - y; sy = x; break;
                default: break;
            }
            const auto from = (static_cast<std::size_t>(sy) * w + sx) * kChannels;
            const auto to = (static_cast<std::size_t>(y) * out.width + x) * kChannels;
            std::copy_n(stored.bytes.begin() + static_cast<std::ptrdiff_t>(from), kChannels,
                        out.bytes.begin() + static_cast<std::ptrdiff_t>(to));
        }
    }
    return out;
}

std::optional<Pixels> decode(std::span<const std::uint8_t> file, const probe::JpegHeader& header, unsigned fit) {
    // Beyond the pixel budget only a frame the decoder takes in a single pass of its data is reduced.
    if (static_cast<std::uint64_t>(header.width) * header.height > kLargestPixels) {
        const auto by_frame = costs_by_frame(file);
        if (!by_frame || *by_frame) return std::nullopt;
    }
    const unsigned longer = std::max(header.width, header.height);
    const auto factor = reduction_for(longer, fit);
    if (!factor) return std::nullopt;

    Handle decoder(tjInitDecompress());
    if (!decoder) return std::nullopt;
    int width = 0;
    int height = 0;
    int subsampling = 0;
    int colour_space = 0;
    if (tjDecompressHeader3(decoder.get(), file.data(), file.size(), &width, &height, &subsampling, &colour_space) != 0) {
        return std::nullopt;
    }
    // The decoder must read the frame the walk found, and CMYK pictures have no RGB conversion here.
    if (width != header.width || height != header.height) return std::nullopt;
    if (colour_space == TJCS_CMYK || colour_space == TJCS_YCCK) return std::nullopt;

    Pixels pixels;
    pixels.width = TJSCALED(width, (*factor));
    pixels.height = TJSCALED(height, (*factor));
    if (static_cast<std::uint64_t>(pixels.width) * static_cast<std::uint64_t>(pixels.height) > kLargestPixels) {
        return std::nullopt;
    }
    pixels.bytes.resize(static_cast<std::size_t>(pixels.width) * pixels.height * kChannels);
    // Any warning (a picture cut short, a corrupt stretch) gives up: the page then receives the
    // original, whose damage it shows as it always did. The scan limit stops a progressive file
    // built to make the decoder work without end.
    constexpr int kFlags = TJFLAG_STOPONWARNING | TJFLAG_LIMITSCANS;
    if (tjDecompress2(decoder.get(), file.data(), file.size(), pixels.bytes.data(), pixels.width, 0, pixels.height,
                      TJPF_RGB, kFlags) != 0) {
        return std::nullopt;
    }
    return pixels;
}

// Where the encoder's output may take segments of its own: after its JFIF header, if any.
std::size_t after_leading_app0(std::span<const unsigned char> jpeg) {
    if (jpeg.size() >= 6 && jpeg[2] == 0xFF && jpeg[3] == 0xE0) {
        const std::size_t end = 4 + ((static_cast<std::size_t>(jpeg[4]) << 8) | jpeg[5]);
        if (end <= jpeg.size()) return end;
    }
    return 2;
}

}  // namespace

std::optional<std::string> reduced_jpeg(std::span<const std::uint8_t> file, unsigned fit) {
    if (fit == 0 || fit > kLargestFit) return std::nullopt;
    probe::SpanSource source(file);
    auto header = probe::jpeg_header(source);
    if (!header || !*header) return std::nullopt;
    auto pixels = decode(file, **header, fit);
    if (!pixels) return std::nullopt;
    const Pixels shown = upright(std::move(*pixels), (*header)->orientation);

    Handle encoder(tjInitCompress());
    if (!encoder) return std::nullopt;
    unsigned char* encoded = nullptr;
    unsigned long encoded_size = 0;
    const int failed = tjCompress2(encoder.get(), shown.bytes.data(), shown.width, 0, shown.height, TJPF_RGB, &encoded,
                                   &encoded_size, TJSAMP_420, kQuality, 0);
    const std::unique_ptr<unsigned char, Free> owned(encoded);
    if (failed != 0 || encoded == nullptr) return std::nullopt;

    // The colour profile travels along, byte for byte, so the engine manages colours as it would
    // for the original.
    const std::span<const unsigned char> out(encoded, encoded_size);
    const std::size_t insert_at = after_leading_app0(out);
    std::string result(reinterpret_cast<const char*>(out.data()), insert_at);
    for (const auto& piece : (*header)->icc_segments) {
        if (piece.offset + piece.length > file.size()) return std::nullopt;
        const std::uint16_t length = static_cast<std::uint16_t>(piece.length + 2);
        result += {'\xFF', '\xE2', static_cast<char>(length >> 8), static_cast<char>(length & 0xFF)};
        result.append(reinterpret_cast<const char*>(file.data() + piece.offset), piece.length);
    }
    result.append(reinterpret_cast<const char*>(out.data() + insert_at), out.size() - insert_at);
    return result;
}

bool reducible_type(std::string_view content_type) { return content_type == "image/jpeg"; }

}  // namespace quorvane_lib::library::picture
