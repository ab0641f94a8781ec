#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string_view>

#include "library/media_kind.hpp"

namespace quorvane_lib::library::probe {

// The ten formats the catalogue knows. The index order is part of the contract:
// images come first (0-4), videos after (5-9), and the probes dispatch on it.
class MediaFormat {
public:
    enum Value : std::uint8_t { Jpg = 0, Png, Gif, Webp, Bmp, Mp4, Mov, Webm, Mkv, Avi };
    static constexpr std::size_t kCount = 10;

    constexpr MediaFormat(Value value) : value_(value) {}  // NOLINT: a format is spelt MediaFormat::Png
    constexpr operator Value() const { return value_; }    // NOLINT: lets a switch name the values
    explicit operator bool() const = delete;

    constexpr std::uint8_t index() const { return value_; }
    constexpr MediaKind kind() const { return value_ < Mp4 ? MediaKind::Image : MediaKind::Video; }
    // The canonical extension, without the point: "jpg", "mp4", ...
    std::string_view extension() const;

private:
    Value value_;
};

// The format an extension (the text after the last point, without it) names; ASCII
// letters compare without case, nothing else is normalised.
std::optional<MediaFormat> format_from_extension(std::string_view extension);
// The format a file's name promises by its extension, the text after its last point; none
// for a name without one. The scan takes a file by this, and the asset server serves only
// names it takes.
std::optional<MediaFormat> format_from_name(std::string_view name);

// What a file's first bytes say: one of the ten formats, or clearly a format the catalogue
// does not show (an ISO base media file declaring an image brand: AVIF, HEIC, ...), or
// neither.
struct Sniffed {
    std::optional<MediaFormat> format;
    bool other_format = false;
    friend bool operator==(const Sniffed&, const Sniffed&) = default;
};

// Reads at most 64 bytes, closes the file before returning, and never reports an error:
// anything unreadable names nothing.
Sniffed sniff_file(const std::filesystem::path& path);
// The same tests on bytes already read (at most the first 64 count).
Sniffed sniff_head(std::span<const std::uint8_t> head);

// The format alone: a format we do not show names none.
std::optional<MediaFormat> sniff_format(const std::filesystem::path& path);
std::optional<MediaFormat> sniff_bytes(std::span<const std::uint8_t> head);

// How many leading bytes sniff_bytes looks at.
inline constexpr std::size_t kSniffLength = 64;

}  // namespace quorvane_lib::library::probe
