#include "library/probe/format.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <string>

#include "library/probe/endian.hpp"

namespace quorvane_lib::library::probe {

namespace {

struct Alias {
    std::string_view extension;
    MediaFormat::Value format;
};

constexpr Alias kAliases[] = {
    {"jpg", MediaFormat::Jpg},   {"jpeg", MediaFormat::Jpg}, {"jpe", MediaFormat::Jpg}, {"png", MediaFormat::Png},
    {"gif", MediaFormat::Gif},   {"webp", MediaFormat::Webp}, {"bmp", MediaFormat::Bmp}, {"mp4", MediaFormat::Mp4},
    {"m4v", MediaFormat::Mp4},   {"mov", MediaFormat::Mov},   {"webm", MediaFormat::Webm},
    {"mkv", MediaFormat::Mkv},   {"avi", MediaFormat::Avi},
};

constexpr std::string_view kCanonical[MediaFormat::kCount] = {"jpg", "png", "gif",  "webp", "bmp",
                                                              "mp4", "mov", "webm", "mkv",  "avi"};

bool starts_with(std::span<const std::uint8_t> bytes, std::size_t offset, std::string_view text) {
    if (bytes.size() < offset || bytes.size() - offset < text.size()) return false;
    return std::equal(text.begin(), text.end(), bytes.begin() + static_cast<std::ptrdiff_t>(offset),
                      [](char a, std::uint8_t b) { return static_cast<std::uint8_t>(a) == b; });
}

bool contains(std::span<const std::uint8_t> bytes, std::string_view text) {
    for (std::size_t at = 0; at + text.size() <= bytes.size(); ++at) {
        if (starts_with(bytes, at, text)) return true;
    }
    return false;
}

// Brands of ISO base media files that hold still images or image sequences, not movies.
constexpr std::string_view kImageBrands[] = {
    "avif", "avis", "avio", "heic", "heix", "hevc", "hevx", "heim", "heis", "hevm",
    "hevs", "mif1", "mif2", "msf1", "miaf", "jp2 ", "jpx ", "jpm ", "crx ",
};

// Whether the ftyp box at the start names an image brand as its major brand or among the
// compatible brands it lists within the bytes read.
bool declares_image_brand(std::span<const std::uint8_t> bytes) {
    const std::uint32_t size = endian::be32(bytes, 0);
    // Size 0 runs to the end of the file; a box too short to hold brands names the major one only.
    const std::size_t end = size == 0 ? bytes.size() : std::min<std::size_t>(bytes.size(), size);
    const auto is_image = [&](std::size_t at) {
        return std::any_of(std::begin(kImageBrands), std::end(kImageBrands),
                           [&](std::string_view brand) { return starts_with(bytes, at, brand); });
    };
    if (is_image(8)) return true;
    for (std::size_t at = 16; at + 4 <= end; at += 4) {  // after the major brand and minor version
        if (is_image(at)) return true;
    }
    return false;
}

}  // namespace

std::string_view MediaFormat::extension() const { return kCanonical[value_]; }

std::optional<MediaFormat> format_from_extension(std::string_view extension) {
    // The longest recognised extension has four letters; anything longer cannot match.
    if (extension.empty() || extension.size() > 4) return std::nullopt;
    std::string lowered(extension);
    for (char& c : lowered) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    for (const Alias& alias : kAliases) {
        if (alias.extension == lowered) return MediaFormat(alias.format);
    }
    return std::nullopt;
}

std::optional<MediaFormat> format_from_name(std::string_view name) {
    const auto dot = name.rfind('.');
    if (dot == std::string_view::npos) return std::nullopt;
    return format_from_extension(name.substr(dot + 1));
}

Sniffed sniff_head(std::span<const std::uint8_t> head) {
    const auto bytes = head.first(std::min(head.size(), kSniffLength));
    const std::size_t n = bytes.size();
    if (n >= 3 && bytes[0] == 0xFF && bytes[1] == 0xD8 && bytes[2] == 0xFF) return Sniffed{MediaFormat::Jpg};
    if (n >= 8 && starts_with(bytes, 0, "\x89PNG\r\n\x1A\n")) return Sniffed{MediaFormat::Png};
    if (n >= 6 && (starts_with(bytes, 0, "GIF87a") || starts_with(bytes, 0, "GIF89a")))
        return Sniffed{MediaFormat::Gif};
    if (n >= 12 && starts_with(bytes, 0, "RIFF")) {
        if (starts_with(bytes, 8, "AVI ")) return Sniffed{MediaFormat::Avi};
        if (starts_with(bytes, 8, "WEBP")) return Sniffed{MediaFormat::Webp};
        return {};  // another RIFF form (WAVE, ...): no later test applies
    }
    if (n >= 26 && starts_with(bytes, 0, "BM")) return Sniffed{MediaFormat::Bmp};
    if (n >= 4 && starts_with(bytes, 0, "\x1A\x45\xDF\xA3")) {
        // A plain search, not a parse of the DocType: cheap, and the DocType sits near the start.
        return Sniffed{contains(bytes, "webm") ? MediaFormat::Webm : MediaFormat::Mkv};
    }
    if (n >= 12 && starts_with(bytes, 4, "ftyp")) {
        // AVIF, HEIC, JPEG 2000, camera raw...: clearly no movie, and nothing we show.
        if (declares_image_brand(bytes)) return Sniffed{std::nullopt, true};
        return Sniffed{starts_with(bytes, 8, "qt  ") ? MediaFormat::Mov : MediaFormat::Mp4};
    }
    if (n >= 12) {
        for (const std::string_view atom : {"moov", "mdat", "free", "skip", "wide", "pnot"}) {
            if (starts_with(bytes, 4, atom)) return Sniffed{MediaFormat::Mov};  // QuickTime without an ftyp box
        }
    }
    return {};
}

Sniffed sniff_file(const std::filesystem::path& path) {
    // Non-blocking, so that a named pipe left where a file was cannot stall the caller.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return {};
    std::array<std::uint8_t, kSniffLength> head{};
    std::size_t n = 0;
    bool failed = false;
    // A read may return fewer bytes than asked for before the end; keep reading.
    while (n < head.size()) {
        const ssize_t got = ::read(fd, head.data() + n, head.size() - n);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            failed = true;  // a directory fails here with EISDIR
            break;
        }
        if (got == 0) break;
        n += static_cast<std::size_t>(got);
    }
    ::close(fd);
    if (failed) return {};
    return sniff_head(std::span<const std::uint8_t>(head.data(), n));
}

std::optional<MediaFormat> sniff_format(const std::filesystem::path& path) { return sniff_file(path).format; }

std::optional<MediaFormat> sniff_bytes(std::span<const std::uint8_t> head) { return sniff_head(head).format; }

}  // namespace quorvane_lib::library::probe
