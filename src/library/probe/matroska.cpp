/*
 * Reads just enough of a Matroska or WebM stream to report its picture size and duration. probe
 * checks for the EBML header and the Segment after it, then walks the Segment's children: Info
 * goes to read_info and Tracks to read_tracks. The walk stops at the first Cluster, once both
 * answers are in, or at kElementLimit. Every helper seeks before it reads, so the position one
 * helper leaves behind never affects the next.
 */
#include "library/probe/matroska.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

namespace quorvane_lib::library::probe::matroska {

namespace {

// The ceiling that an element's end saturates to when data start plus size would overflow.
constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
constexpr double kDefaultScale = 1'000'000.0;  // nanoseconds per timecode tick

// The number of bytes a variable-length EBML field takes: 1 + leading zero bits of its first byte.
int field_length(std::uint8_t first) { return std::countl_zero(first) + 1; }

// The first min(size, 8) bytes of an element's data as an unsigned big-endian number.
Result<std::uint64_t> read_unsigned(ByteSource& source, const Element& element) {
    // An empty element gives 0, and only the first 8 bytes of a longer one count; the data bytes
    // 0F 42 40 give 1'000'000.
    if (auto ok = source.seek(element.data_start); !ok) return fail(ok.error());
    const std::uint64_t size = std::min<std::uint64_t>(element.end - element.data_start, 8);
    std::uint64_t value = 0;
    for (std::uint64_t i = 0; i < size; ++i) {
        auto byte = read_u8(source);
        if (!byte) return fail(byte.error());
        value = (value << 8) | *byte;
    }
    return value;
}

// Float to unsigned 64-bit by truncation; out-of-range values saturate instead of
// being undefined. NaN gives 0.
std::uint64_t saturate(double value) {
    // A NaN fails every comparison, so this one test turns away NaN, negatives and zero alike.
    if (!(value > 0.0)) return 0;
    // 2^64 is exact as a double, and casting it or anything larger would be undefined.
    if (value >= 18446744073709551616.0) return kMax;  // 2^64
    return static_cast<std::uint64_t>(value);
}

// With the default scale each tick is one millisecond.
struct Info {
    std::optional<double> duration;  // in timecode ticks
    double scale = kDefaultScale;
};

Result<std::optional<std::uint64_t>> read_info(ByteSource& source, std::uint64_t start, std::uint64_t end) {
    auto children = read_children(source, start, end);
    if (!children) return fail(children.error());
    Info info;
    for (const Element& child : *children) {
        // An unknown-size child ends read_children's list and has no real end, so the loop stops
        // there.
        if (!child.size_known) break;
        const std::uint64_t size = child.end - child.data_start;
        if (child.id == kTimecodeScale) {
            auto scale = read_unsigned(source, child);
            if (!scale) return fail(scale.error());
            info.scale = static_cast<double>(*scale);
        } else if (child.id == kDuration) {
            // The bits arrive big-endian through read_unsigned and are reinterpreted as a 4- or
            // 8-byte float.
            if (size == 4 || size == 8) {
                auto bits = read_unsigned(source, child);
                if (!bits) return fail(bits.error());
                info.duration = size == 4 ? double{std::bit_cast<float>(static_cast<std::uint32_t>(*bits))}
                                          : std::bit_cast<double>(*bits);
            } else {
                // The bytes of a Duration of any other size are still stepped over, and the reset
                // lets a later, malformed Duration cancel an earlier valid one.
                if (auto ok = source.seek(child.data_start); !ok) return fail(ok.error());
                if (auto ok = skip(source, size); !ok) return fail(ok.error());
                info.duration.reset();
            }
        }
    }
    // Negative, zero, infinite and NaN durations say nothing.
    if (!info.duration || !std::isfinite(*info.duration) || !(*info.duration > 0.0)) return std::nullopt;
    // A Duration of 5000.0 at the default scale gives 5000 ms; at a scale of 1'000 it gives 5 ms.
    return saturate(*info.duration * info.scale / 1'000'000.0);
}

// The pixel size of one Video element; a side above 32 bits counts as 0.
Result<Dimensions> read_video(ByteSource& source, const Element& video) {
    auto children = read_children(source, video.data_start, video.end);
    if (!children) return fail(children.error());
    Dimensions size;
    for (const Element& child : *children) {
        if (!child.size_known) break;
        if (child.id != kPixelWidth && child.id != kPixelHeight) continue;
        auto value = read_unsigned(source, child);
        if (!value) return fail(value.error());
        const auto side = *value > 0xFFFF'FFFFull ? 0u : static_cast<std::uint32_t>(*value);
        (child.id == kPixelWidth ? size.width : size.height) = side;
    }
    // A side the element does not state stays 0, which read_tracks treats as no picture.
    return size;
}

// The first video track with both sides non-zero.
Result<std::optional<Dimensions>> read_tracks(ByteSource& source, std::uint64_t start, std::uint64_t end) {
    auto entries = read_children(source, start, end);
    if (!entries) return fail(entries.error());
    for (const Element& entry : *entries) {
        // Track entries of unknown size are passed over, not descended into.
        if (!entry.size_known || entry.id != kTrackEntry) continue;
        auto children = read_children(source, entry.data_start, entry.end);
        if (!children) return fail(children.error());
        for (const Element& video : *children) {
            if (!video.size_known || video.id != kVideo) continue;
            auto size = read_video(source, video);
            if (!size) return fail(size.error());
            // Within one entry the first Video element with both sides set wins.
            if (size->width != 0 && size->height != 0) return *size;
        }
    }
    return std::nullopt;
}

}  // namespace

Result<Element> read_element(ByteSource& source) {
    auto first = read_u8(source);
    if (!first) return fail(first.error());
    // A first byte below 0x10 would need more than four ID bytes, which the 32-bit id cannot hold.
    // For 0x1A, with three leading zeros, the id takes 4 bytes, as in 0x1A45DFA3.
    if (*first < 0x10) return fail(read_error("invalid EBML element ID"));
    std::uint32_t id = *first;
    for (int i = 1; i < field_length(*first); ++i) {
        auto byte = read_u8(source);
        if (!byte) return fail(byte.error());
        id = (id << 8) | *byte;
    }

    auto size_first = read_u8(source);
    if (!size_first) return fail(size_first.error());
    // A zero byte would call for a nine-byte size field.
    if (*size_first == 0) return fail(read_error("invalid EBML element size"));
    const int length = field_length(*size_first);
    // 0x82 has length 1 and masks to a size of 2; the pair 40 05 has length 2 and gives a size of
    // 5.
    std::uint64_t size = *size_first & (0xFFu >> length);  // marker bit cleared
    for (int i = 1; i < length; ++i) {
        auto byte = read_u8(source);
        if (!byte) return fail(byte.error());
        size = (size << 8) | *byte;
    }
    // Every value bit set means "unknown size" (a stream still being written).
    const std::uint64_t all_ones = (std::uint64_t{1} << (7 * length)) - 1;

    Element element;
    element.id = id;
    element.size_known = size != all_ones;
    element.data_start = source.position();
    element.end = size > kMax - element.data_start ? kMax : element.data_start + size;
    return element;
}

Result<std::vector<Element>> read_children(ByteSource& source, std::uint64_t start, std::uint64_t end) {
    std::vector<Element> elements;
    std::uint64_t position = start;
    // Each element's end lies past its start, so the position always advances; an element that
    // ends beyond `end` is still listed.
    while (position < end && elements.size() < kElementLimit) {
        if (auto ok = source.seek(position); !ok) return fail(ok.error());
        auto element = read_element(source);
        if (!element) return fail(element.error());
        elements.push_back(*element);
        if (!element->size_known) break;
        position = element->end;
    }
    return elements;
}

Result<std::optional<VideoHeader>> probe(ByteSource& source, std::uint64_t length) {
    if (auto ok = source.seek(0); !ok) return fail(ok.error());
    auto header = read_element(source);
    if (!header) return fail(header.error());
    // A stream that is not EBML gives none rather than an error.
    if (header->id != kEbmlHeader) return std::nullopt;

    // The Segment is expected to follow the EBML header directly.
    if (auto ok = source.seek(header->size_known ? header->end : length); !ok) return fail(ok.error());
    auto segment = read_element(source);
    if (!segment) return fail(segment.error());
    if (segment->id != kSegment) return std::nullopt;
    // Cut at the file length, so a truncated or over-stated Segment is walked only over the bytes
    // present.
    const std::uint64_t segment_end = segment->size_known ? std::min(length, segment->end) : length;

    std::optional<std::uint64_t> duration_ms;
    std::optional<Dimensions> picture;
    std::uint64_t position = segment->data_start;
    for (std::size_t walked = 0; walked < kElementLimit; ++walked) {
        if (position >= segment_end || (duration_ms && picture)) break;
        if (auto ok = source.seek(position); !ok) return fail(ok.error());
        auto element = read_element(source);
        if (!element) return fail(element.error());
        const std::uint64_t next = std::min(segment_end, element->end);
        // A child of unknown size is read up to the Segment's end, and the walk ends after it.
        const std::uint64_t range_end = element->size_known ? next : segment_end;

        if (element->id == kInfo) {
            auto duration = read_info(source, element->data_start, range_end);
            if (!duration) return fail(duration.error());
            duration_ms = *duration;  // each Info is evaluated afresh
        } else if (element->id == kTracks) {
            auto size = read_tracks(source, element->data_start, range_end);
            if (!size) return fail(size.error());
            // A later Tracks element replaces the earlier answer, even with none.
            picture = *size;
        } else if (element->id == kCluster) {
            break;  // media data follows; the headers we need come before it
        }
        if (!element->size_known) break;
        position = next;
    }
    // A known duration alone is not enough: without a picture, for example when a Cluster comes
    // before Tracks, the result is none.
    if (!picture) return std::nullopt;
    return VideoHeader{picture->width, picture->height, duration_ms};
}

}  // namespace quorvane_lib::library::probe::matroska
