/*
 * Dispatches a probe of a byte source to the reader for its format and turns what that reader
 * found into a MediaProbe only when both sides are non-zero. JPEG, MP4/MOV and Matroska readers
 * read the source themselves, the last two bounded by the given length. The other image formats
 * and AVI have a fixed-length head read into a stack buffer and parsed from memory. probe_file
 * opens a FileSource, runs probe_source, and turns any failure into none after a Debug log.
 */
#include "library/probe/probe.hpp"

#include <array>

#include "library/probe/avi.hpp"
#include "library/probe/file_source.hpp"
#include "library/probe/header.hpp"
#include "library/probe/jpeg.hpp"
#include "library/probe/matroska.hpp"
#include "library/probe/mp4.hpp"
#include "logging/log.hpp"

namespace quorvane_lib::library::probe {

namespace {

constexpr std::string_view kTarget = "quorvane_lib::library::probe";

// Refuses a zero side, so no MediaProbe leaves this file with width or height 0: a header
// reporting 640×0 gives none, not a probe.
std::optional<MediaProbe> checked(std::uint32_t width, std::uint32_t height, std::optional<std::uint64_t> ms) {
    if (width == 0 || height == 0) return std::nullopt;
    return MediaProbe{width, height, ms};
}

// The first `N` bytes, or fewer when the data ends first.
template <std::size_t N>
Result<std::optional<MediaProbe>> from_head(ByteSource& source, auto&& reader) {
    std::array<std::uint8_t, N> head{};
    // The span handed on is cut to the count actually read, so a 20-byte file gives the reader 20
    // bytes rather than its bytes followed by zeros.
    auto got = source.read(head);
    if (!got) return fail(got.error());
    return reader(std::span<const std::uint8_t>(head.data(), *got));
}

std::optional<MediaProbe> from_video(const std::optional<VideoHeader>& header) {
    if (!header) return std::nullopt;
    return checked(header->width, header->height, header->duration_ms);
}

std::optional<MediaProbe> from_image(const std::optional<Dimensions>& size) {
    if (!size) return std::nullopt;
    return checked(size->width, size->height, std::nullopt);
}

}  // namespace

Result<std::optional<MediaProbe>> probe_source(ByteSource& source, MediaFormat format, std::uint64_t length) {
    switch (format) {
        case MediaFormat::Jpg: return jpeg_dimensions(source).map(from_image);
        case MediaFormat::Png:
        case MediaFormat::Gif:
        case MediaFormat::Webp:
        case MediaFormat::Bmp:
            // The format is captured because header_dimensions is given it beside the same bytes
            // for each of these four image formats.
            return from_head<kHeaderLength>(source, [format](std::span<const std::uint8_t> bytes) {
                return from_image(header_dimensions(format, bytes));
            });
        case MediaFormat::Mp4:
        // map applies from_video only to a successful read; a reader's error passes through
        // unchanged to the caller.
        case MediaFormat::Mov: return mp4::probe(source, length).map(from_video);
        case MediaFormat::Webm:
        case MediaFormat::Mkv: return matroska::probe(source, length).map(from_video);
        case MediaFormat::Avi:
            return from_head<kAviHeaderLength>(
                source, [](std::span<const std::uint8_t> bytes) { return from_video(avi_dimensions(bytes)); });
    }
    // Reached only for a format value outside the enumerators above; such a value gives none
    // rather than an error.
    return std::nullopt;
}

std::optional<MediaProbe> probe_file(const std::filesystem::path& path, MediaFormat format) {
    // The immediately invoked lambda gathers an open failure and a probe failure into one Result,
    // so both take the single log-and-discard path below.
    Result<std::optional<MediaProbe>> result = [&]() -> Result<std::optional<MediaProbe>> {
        FileSource source;
        auto length = source.open(path);
        if (!length) return fail(length.error());
        return probe_source(source, format, *length);
    }();
    if (!result) {
        // Debug only: one unreadable file in a large folder is not worth a log line.
        logging::debug(kTarget, "读取 {} 的尺寸失败：{}", path.string(), result.error().message());
        return std::nullopt;
    }
    // A successful probe that found nothing (a zero side, or no header) is returned as none
    // without any log line.
    return *result;
}

}  // namespace quorvane_lib::library::probe
