/*
 * Builds byte vectors for probe tests, from fixed-width integers up to whole container structures.
 * Every builder returns a fresh vector, and cat joins them in order. Each header size is worked
 * out from the payload handed in, so nested builders stay consistent.
 */
#pragma once

// Byte builders for the probe tests: fixed-width fields, JPEG segments, EXIF blocks,
// ISO boxes, EBML elements and RIFF chunks, so that every case states its bytes.

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <vector>

namespace quorvane_test::bytes {

using Bytes = std::vector<std::uint8_t>;

// Each value keeps only its low 8 bits.
inline Bytes raw(std::initializer_list<int> values) {
    Bytes out;
    for (int v : values) out.push_back(static_cast<std::uint8_t>(v));
    return out;
}
inline Bytes text(std::string_view s) { return Bytes(s.begin(), s.end()); }
inline Bytes zeros(std::size_t n) { return Bytes(n, 0); }

// Writes `bytes` to a new file and returns its path.
inline std::filesystem::path write_file(const std::filesystem::path& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // Checked after the write, so both a failed open and a failed write throw.
    if (!out) throw std::runtime_error("cannot write " + path.string());
    return path;
}

// Writes the lowest `width` bytes of `value`, most significant first, and drops any higher bits.
// For example, be(0x1234, 2) gives 12 34.
inline Bytes be(std::uint64_t value, int width) {
    Bytes out;
    for (int i = width - 1; i >= 0; --i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
    return out;
}
// The same bytes as be, least significant first: le(0x1234, 2) gives 34 12.
inline Bytes le(std::uint64_t value, int width) {
    Bytes out;
    for (int i = 0; i < width; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
    return out;
}
inline Bytes be16(std::uint64_t v) { return be(v, 2); }
inline Bytes be32(std::uint64_t v) { return be(v, 4); }
inline Bytes be64(std::uint64_t v) { return be(v, 8); }
inline Bytes le16(std::uint64_t v) { return le(v, 2); }
inline Bytes le24(std::uint64_t v) { return le(v, 3); }
inline Bytes le32(std::uint64_t v) { return le(v, 4); }

// Joins the parts end to end in the order given.
inline Bytes cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// ---- JPEG ----
inline Bytes soi() { return raw({0xFF, 0xD8}); }
// The length counts its own two bytes and the payload but not the marker. For example, a 10-byte
// payload gets 00 0C.
inline Bytes segment(int code, const Bytes& payload) {
    return cat({raw({0xFF, code}), be16(payload.size() + 2), payload});
}
inline Bytes frame(int code, std::uint16_t width, std::uint16_t height) {
    // A precision byte of 8, then the height before the width, then a fixed list for three
    // components.
    return segment(code, cat({raw({8}), be16(height), be16(width), raw({3, 1, 0x11, 0, 2, 0x11, 1, 3, 0x11, 1})}));
}
// An APP1 EXIF payload whose first directory holds `orientation` (tag 274) after one other tag.
inline Bytes exif(std::uint16_t orientation, bool little_endian) {
    auto u16 = [&](std::uint64_t v) { return little_endian ? le16(v) : be16(v); };
    auto u32 = [&](std::uint64_t v) { return little_endian ? le32(v) : be32(v); };
    // A TIFF header (byte order mark, 42, and offset 8 to the first directory), then a directory
    // of two 12-byte entries and a zero next-directory offset. Each entry holds a tag, a type, a
    // count and a 4-byte value field. The 4-byte "Make" fits inside that field, and the 2-byte
    // orientation is padded with two zero bytes.
    return cat({text("Exif"), zeros(2), text(little_endian ? "II" : "MM"), u16(42), u32(8), u16(2),
                u16(0x010F), u16(2), u32(4), text("Make"),  // an unrelated entry first
                u16(0x0112), u16(3), u32(1), u16(orientation), zeros(2), u32(0)});
}

// ---- ISO base media ----
inline Bytes box(std::string_view type, const Bytes& payload) {
    // The size counts the 8-byte header, so an empty payload gives a box of 8.
    return cat({be32(payload.size() + 8), text(type), payload});
}
inline Bytes large_box(std::string_view type, const Bytes& payload) {
    // A 32-bit size of 1 means a 64-bit size follows the type. The total is then the payload plus
    // 16.
    return cat({be32(1), text(type), be64(payload.size() + 16), payload});
}
// Version 1 uses 8-byte creation and modification times and a 64-bit duration. Version 0 uses
// 4-byte fields, so a duration above 32 bits is cut to its low 32.
inline Bytes mvhd(std::uint32_t timescale, std::uint64_t duration, int version = 0) {
    if (version == 1) {
        return box("mvhd", cat({raw({1, 0, 0, 0}), zeros(16), be32(timescale), be64(duration), zeros(80)}));
    }
    return box("mvhd", cat({raw({0, 0, 0, 0}), zeros(8), be32(timescale), be32(duration), zeros(80)}));
}
// The four matrix entries that tkhd writes from the caller. Every other entry is written as a
// fixed value.
struct Matrix {
    std::uint32_t a, b, c, d;
};
inline constexpr Matrix kIdentity{0x00010000, 0, 0, 0x00010000};
// The entries are 16.16 fixed point: 0x00010000 is 1 and 0xFFFF0000 is -1 when read as signed.
inline constexpr Matrix kRotate90{0, 0x00010000, 0xFFFF0000, 0};
inline Bytes tkhd(std::uint32_t width, std::uint32_t height, Matrix m = kIdentity, int version = 0,
                  std::uint32_t track_id = 0) {
    // creation and modification times, track id, reserved, duration
    const Bytes ids = cat({zeros(version == 1 ? 16 : 8), be32(track_id), zeros(version == 1 ? 12 : 8)});
    // Width and height are shifted left 16 bits into 16.16 fixed point. A height above 65535 loses
    // its top bits in be32.
    return box("tkhd", cat({raw({version, 0, 0, 7}), ids, zeros(16),  //
                            be32(m.a), be32(m.b), be32(0), be32(m.c), be32(m.d), be32(0), be32(0), be32(0),
                            be32(0x40000000), be32(std::uint64_t{width} << 16), be32(std::uint64_t{height} << 16)}));
}
// A track holding the given header followed by an mdia box of eight zero bytes.
inline Bytes trak(const Bytes& tkhd_box) { return box("trak", cat({tkhd_box, box("mdia", zeros(8))})); }
// The brand is both the major brand and the only compatible brand, with minor version 0x200.
inline Bytes ftyp(std::string_view brand) { return box("ftyp", cat({text(brand), be32(0x200), text(brand)})); }
// The minor version is 0, and the compatible brands follow in the order given.
inline Bytes ftyp(std::string_view major, std::initializer_list<std::string_view> compatible) {
    Bytes payload = cat({text(major), be32(0)});
    for (std::string_view brand : compatible) payload = cat({payload, text(brand)});
    return box("ftyp", payload);
}
// The movie-extends header: the whole duration of a fragmented movie in the movie's units.
inline Bytes mehd(std::uint64_t duration, int version = 0) {
    // Version 1 writes a 64-bit duration and version 0 a 32-bit one.
    return box("mehd", cat({raw({version, 0, 0, 0}), version == 1 ? be64(duration) : be32(duration)}));
}
inline Bytes trex(std::uint32_t track_id = 1, std::uint32_t default_duration = 0) {
    // Writes the track id, a sample description index of 1 and the default duration, then 8 zero
    // bytes.
    return box("trex", cat({raw({0, 0, 0, 0}), be32(track_id), be32(1), be32(default_duration), zeros(8)}));
}
// The media header: the track's own timescale and the duration of its samples inside moov.
inline Bytes mdhd(std::uint32_t timescale, std::uint64_t duration, int version = 0) {
    // The timescale sits after the times, which take 8 or 16 bytes by version. The final 4 zero
    // bytes close the box.
    return box("mdhd", cat({raw({version, 0, 0, 0}), zeros(version == 1 ? 16 : 8), be32(timescale),
                            version == 1 ? be64(duration) : be32(duration), zeros(4)}));
}
// ---- Movie fragments ----
inline Bytes tfhd(std::uint32_t track_id, std::optional<std::uint32_t> default_duration = {},
                  bool base_data_offset = false) {
    // Flag 0x01 adds a base data offset (written as 1234) and 0x08 adds the default duration. 0x20
    // is always set, so the default sample flags are always written. The optional fields follow
    // the order of their flag bits.
    const std::uint32_t flags = (base_data_offset ? 0x01 : 0) | (default_duration ? 0x08 : 0) | 0x20;
    return box("tfhd", cat({be32(flags), be32(track_id), base_data_offset ? be64(1234) : Bytes{},
                            default_duration ? be32(*default_duration) : Bytes{}, be32(0x01010000)}));
}
inline Bytes tfdt(std::uint64_t decode_time, int version = 1) {
    // Version 1 writes a 64-bit decode time and version 0 a 32-bit one.
    return box("tfdt", cat({raw({version, 0, 0, 0}), version == 1 ? be64(decode_time) : be32(decode_time)}));
}
// A run of `count` samples; with `durations` each sample states its own (and its size).
inline Bytes trun(std::uint32_t count, std::initializer_list<std::uint32_t> durations = {}) {
    const bool own = durations.size() > 0;
    Bytes entries;
    for (const std::uint32_t d : durations) entries = cat({entries, be32(d), be32(100)});
    // 0x01 marks the data offset (8) and 0x04 the first-sample flags. With durations, 0x300 gives
    // each entry a duration and a size of 100. Without them, 0x200 gives `count` entries of size
    // 100 only.
    const std::uint32_t flags = 0x01 | 0x04 | (own ? 0x300 : 0x200);
    if (!own)
        for (std::uint32_t i = 0; i < count; ++i) entries = cat({entries, be32(100)});
    return box("trun", cat({be32(flags), be32(count), be32(8), be32(0x02000000), entries}));
}
inline Bytes traf(std::initializer_list<Bytes> children) { return box("traf", cat(children)); }
inline Bytes moof(std::initializer_list<Bytes> trafs) {
    // A movie fragment header with sequence number 1 comes before the track fragments.
    return box("moof", cat({box("mfhd", cat({zeros(4), be32(1)})), cat(trafs)}));
}

// ---- EBML ----
// An element with its size written in the shortest form (at most 8 bytes).
inline Bytes vint(std::uint64_t size) {
    // Sets the length marker bit just above the 7·length value bits. The all-ones value is
    // skipped, since it marks an unknown size. For example, 126 gives FE and 127 gives 40 7F.
    // Sizes of 2^56 − 1 or more return an empty vector.
    for (int length = 1; length <= 8; ++length) {
        const std::uint64_t limit = (std::uint64_t{1} << (7 * length)) - 1;
        if (size < limit) return be((std::uint64_t{1} << (7 * length)) | size, length);
    }
    return {};
}
// The 8-byte size form with every value bit set.
inline Bytes unknown_size() { return raw({0x01, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}); }
inline Bytes id_bytes(std::uint32_t id) {
    // Drops leading zero bytes but keeps at least one: 0xAE becomes one byte and 0x1A45DFA3 four.
    Bytes out = be32(id);
    while (out.size() > 1 && out.front() == 0) out.erase(out.begin());
    return out;
}
inline Bytes element(std::uint32_t id, const Bytes& data) { return cat({id_bytes(id), vint(data.size()), data}); }
inline Bytes open_element(std::uint32_t id, const Bytes& data) { return cat({id_bytes(id), unknown_size(), data}); }
inline Bytes uint_element(std::uint32_t id, std::uint64_t value) {
    // The value in the fewest big-endian bytes. Zero still takes one byte.
    Bytes data = be64(value);
    while (data.size() > 1 && data.front() == 0) data.erase(data.begin());
    return element(id, data);
}
inline Bytes float_element(std::uint32_t id, double value) {
    std::uint64_t bits;
    // Copies the double's bit pattern unchanged and writes it big-endian in 8 bytes.
    std::memcpy(&bits, &value, 8);
    return element(id, be64(bits));
}
inline Bytes float32_element(std::uint32_t id, float value) {
    std::uint32_t bits;
    // The float's 4-byte bit pattern, big-endian.
    std::memcpy(&bits, &value, 4);
    return element(id, be32(bits));
}
// The doctype text goes in a child element nested inside the header element.
inline Bytes ebml_header(std::string_view doctype) { return element(0x1A45DFA3, element(0x4282, text(doctype))); }
inline Bytes video_track(std::uint64_t width, std::uint64_t height) {
    // A track entry whose first two unsigned children are 1, followed by a nested element that
    // holds the width and then the height.
    return element(0xAE, cat({uint_element(0xD7, 1), uint_element(0x83, 1),
                              element(0xE0, cat({uint_element(0xB0, width), uint_element(0xBA, height)}))}));
}
// The same two children set to 2, with no nested size element.
inline Bytes audio_track() { return element(0xAE, cat({uint_element(0xD7, 2), uint_element(0x83, 2)})); }

// ---- RIFF ----
inline Bytes chunk(std::string_view id, const Bytes& data) { return cat({text(id), le32(data.size()), data}); }
inline Bytes riff(std::string_view form, const Bytes& chunks) {
    // The size counts the 4-byte form type and the chunks, but not "RIFF" or the size field
    // itself.
    return cat({text("RIFF"), le32(chunks.size() + 4), text(form), chunks});
}
inline Bytes avih(std::uint32_t micros_per_frame, std::uint32_t frames, std::uint32_t width, std::uint32_t height) {
    // A 56-byte payload of ten 32-bit fields and 16 zero bytes. Microseconds per frame come first,
    // the frame count fifth, and the width and height ninth and tenth.
    return chunk("avih", cat({le32(micros_per_frame), le32(0), le32(0), le32(0x10), le32(frames), le32(0),
                              le32(1), le32(0), le32(width), le32(height), zeros(16)}));
}

}  // namespace quorvane_test::bytes
