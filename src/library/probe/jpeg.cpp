/*
 * Walks JPEG marker segments up to the first frame header, taking its width and height. On the
 * way, it collects the EXIF orientation from APP1 and the locations of ICC profile chunks from
 * APP2. A malformed stream, a scan or end before any frame, or too many markers gives none; a
 * failed or short read is an error. jpeg_dimensions swaps sides for rotated orientations.
 */
#include "library/probe/jpeg.hpp"

#include <algorithm>
#include <vector>

#include "library/probe/endian.hpp"

namespace quorvane_lib::library::probe {

namespace {

bool is_frame_header(std::uint8_t code) {
    // C4 (Huffman tables), C8 (reserved) and CC (arithmetic coding) share the range.
    return code >= 0xC0 && code <= 0xCF && code != 0xC4 && code != 0xC8 && code != 0xCC;
}

// Standalone markers (TEM, the restart markers and start of image) carry no length field.
bool has_no_length(std::uint8_t code) { return code == 0x01 || (code >= 0xD0 && code <= 0xD8); }

}  // namespace

Result<std::optional<JpegHeader>> jpeg_header(ByteSource& source) {
    std::uint8_t start[2];
    if (auto ok = read_exact(source, start); !ok) return fail(ok.error());
    if (start[0] != 0xFF || start[1] != 0xD8) return std::nullopt;

    JpegHeader header;
    std::uint32_t markers = 0;
    std::vector<std::uint8_t> payload;
    for (;;) {
        auto lead = read_u8(source);
        if (!lead) return fail(lead.error());
        if (*lead != 0xFF) return std::nullopt;
        auto code = read_u8(source);
        while (code && *code == 0xFF) code = read_u8(source);  // fill bytes
        if (!code) return fail(code.error());
        ++markers;

        if (*code == 0xD9 || *code == 0xDA) return std::nullopt;  // end of image or scan before any frame
        if (has_no_length(*code)) {
            // Standalone markers count toward the limit too, so a run of them cannot loop forever.
            if (markers >= kJpegMarkerLimit) return std::nullopt;
            continue;
        }
        auto length = read_be16(source);
        if (!length) return fail(length.error());
        // The length includes its own two bytes, so below 2 is malformed. For example, a length of
        // 16 leaves 14 bytes of payload.
        if (*length < 2) return std::nullopt;
        const std::uint16_t size = static_cast<std::uint16_t>(*length - 2);

        if (is_frame_header(*code)) {
            std::uint8_t frame[5];  // precision, height, width
            if (auto ok = read_exact(source, frame); !ok) return fail(ok.error());
            // frame[0] is the sample precision; height precedes width, both big-endian.
            header.height = endian::be16(frame, 1);
            header.width = endian::be16(frame, 3);
            return header;
        }
        if (*code == 0xE1 || *code == 0xE2) {
            // Taken before the payload is read, so for an ICC chunk this offset and the size
            // locate its bytes, identifier included.
            const std::uint64_t offset = source.position();
            payload.resize(size);
            if (auto ok = read_exact(source, payload); !ok) return fail(ok.error());
            static constexpr std::uint8_t kIcc[12] = {'I', 'C', 'C', '_', 'P', 'R', 'O', 'F', 'I', 'L', 'E', 0};
            if (*code == 0xE1) {
                // A later EXIF block replaces an earlier orientation; a block without the tag
                // keeps the previous value.
                if (auto found = exif_orientation(payload)) header.orientation = *found;
            } else if (size >= sizeof kIcc && std::equal(kIcc, kIcc + sizeof kIcc, payload.begin())) {
                // Every APP2 whose payload starts with the identifier and its zero byte is kept,
                // in stream order.
                header.icc_segments.push_back({offset, size});
            }
        } else if (auto ok = skip(source, size); !ok) {
            return fail(ok.error());
        }
        if (markers >= kJpegMarkerLimit) return std::nullopt;
    }
}

Result<std::optional<Dimensions>> jpeg_dimensions(ByteSource& source) {
    auto header = jpeg_header(source);
    if (!header) return fail(header.error());
    if (!*header) return std::nullopt;
    const auto& found = **header;
    // Orientations 5 to 8 turn the picture a quarter turn, mirrored or not, so the displayed width
    // is the stored height.
    if (found.orientation >= 5 && found.orientation <= 8) return Dimensions{found.height, found.width};
    return Dimensions{found.width, found.height};
}

std::optional<std::uint16_t> exif_orientation(std::span<const std::uint8_t> payload) {
    static constexpr std::uint8_t kExif[6] = {'E', 'x', 'i', 'f', 0, 0};
    // The payload starts with the EXIF identifier and two zero bytes, then a TIFF block whose
    // offsets count from its own start.
    if (payload.size() < 6 || !std::equal(kExif, kExif + 6, payload.begin())) return std::nullopt;
    const std::span<const std::uint8_t> tiff = payload.subspan(6);
    if (tiff.size() < 2) return std::nullopt;
    bool little;
    if (tiff[0] == 'I' && tiff[1] == 'I') {
        little = true;
    } else if (tiff[0] == 'M' && tiff[1] == 'M') {
        little = false;
    } else {
        return std::nullopt;
    }
    auto u16 = [&](std::size_t at) { return little ? endian::le16(tiff, at) : endian::be16(tiff, at); };
    auto u32 = [&](std::size_t at) { return little ? endian::le32(tiff, at) : endian::be32(tiff, at); };

    if (tiff.size() < 4 || u16(2) != 42) return std::nullopt;
    if (tiff.size() < 8) return std::nullopt;
    // 64-bit arithmetic: a directory offset near 2^32 must not wrap past the length check.
    const std::uint64_t directory = u32(4);
    if (directory + 2 > tiff.size()) return std::nullopt;
    const std::uint16_t count = u16(static_cast<std::size_t>(directory));
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint64_t entry = directory + 2 + std::uint64_t{12} * i;
        // An entry whose tag lies outside the block is passed over, and so is every later one.
        if (entry + 2 > tiff.size()) break;
        if (u16(static_cast<std::size_t>(entry)) != 0x0112) continue;
        if (entry + 10 > tiff.size()) return std::nullopt;
        return u16(static_cast<std::size_t>(entry + 8));
    }
    return std::nullopt;
}

}  // namespace quorvane_lib::library::probe
