/*
 * Maps each catalogue format to the media type it is served with. An asset's type is picked from
 * its first bytes before falling back on its extension.
 */
#include "library/probe/content_type.hpp"

namespace quorvane_lib::library::probe {

std::string_view content_type(MediaFormat format) {
    switch (format) {
        case MediaFormat::Jpg: return "image/jpeg";
        case MediaFormat::Png: return "image/png";
        case MediaFormat::Gif: return "image/gif";
        case MediaFormat::Webp: return "image/webp";
        case MediaFormat::Bmp: return "image/bmp";
        case MediaFormat::Mp4: return "video/mp4";
        case MediaFormat::Mov: return "video/quicktime";
        case MediaFormat::Webm: return "video/webm";
        case MediaFormat::Mkv: return "video/x-matroska";
        case MediaFormat::Avi: return "video/x-msvideo";
    }
    // Reached only for a value outside the enumeration; it gives an empty view.
    return {};
}

std::string asset_content_type(std::span<const std::uint8_t> head, std::string_view extension) {
    auto format = sniff_bytes(head);
    // Sniffed content wins, so a PNG named .jpg is served as image/png.
    if (!format) format = format_from_extension(extension);
    return format ? std::string(content_type(*format)) : std::string();
}

}  // namespace quorvane_lib::library::probe
