#include "library/probe/mp4.hpp"

#include <algorithm>
#include <string_view>

#include "library/probe/endian.hpp"
#include "library/probe/mp4_fragments.hpp"

namespace quorvane_lib::library::probe::mp4 {

namespace {

// The whole duration of a fragmented movie, from the movie-extends header (mehd) inside
// mvex, in the movie header's units; none without one.
Result<std::optional<std::uint64_t>> read_fragment_duration(ByteSource& source, const BoxHeader& mvex) {
    auto children = read_boxes(source, mvex.payload_start, mvex.payload_end);
    if (!children) return fail(children.error());
    const auto mehd = std::find_if(children->begin(), children->end(), [](auto& b) { return is_type(b, "mehd"); });
    if (mehd == children->end()) return std::nullopt;
    if (auto ok = source.seek(mehd->payload_start); !ok) return fail(ok.error());
    auto version = read_u8(source);
    if (!version) return fail(version.error());
    if (auto ok = skip(source, 3); !ok) return fail(ok.error());
    if (*version == 1) {
        auto value = read_be64(source);
        if (!value) return fail(value.error());
        return *value;
    }
    auto value = read_be32(source);
    if (!value) return fail(value.error());
    return std::uint64_t{*value};
}

// A fragmented movie's header states only the part before the first fragment, often 0:
// the movie-extends header, when there is one, gives the whole. A zero duration is no
// duration.
std::optional<std::uint64_t> movie_milliseconds(const std::optional<TimeHeader>& movie,
                                                const std::optional<std::uint64_t>& fragment_duration) {
    if (!movie) return std::nullopt;
    const std::uint64_t duration =
        fragment_duration && *fragment_duration > 0 ? *fragment_duration : movie->duration;
    if (duration == 0) return std::nullopt;
    return to_milliseconds(duration, movie->timescale);
}

// The presented size of one track: the first tkhd's integer width and height, swapped
// when its matrix turns the picture by a quarter. None for a track without a picture.
Result<std::optional<Dimensions>> read_track(ByteSource& source, const BoxHeader& trak) {
    auto children = read_boxes(source, trak.payload_start, trak.payload_end);
    if (!children) return fail(children.error());
    const auto tkhd = std::find_if(children->begin(), children->end(), [](auto& b) { return is_type(b, "tkhd"); });
    if (tkhd == children->end()) return std::nullopt;

    if (auto ok = source.seek(tkhd->payload_start); !ok) return fail(ok.error());
    auto version = read_u8(source);
    if (!version) return fail(version.error());
    // flags, then times and ids (wider in version 1), then layer, volume and reserved
    if (auto ok = skip(source, 3 + (*version == 1 ? 32 : 20) + 16); !ok) return fail(ok.error());
    std::uint8_t rest[36 + 8];  // the 3 × 3 matrix, then width and height in 16.16 fixed point
    if (auto ok = read_exact(source, rest); !ok) return fail(ok.error());
    const std::uint32_t a = endian::be32(rest, 0);
    const std::uint32_t b = endian::be32(rest, 4);
    const std::uint32_t c = endian::be32(rest, 12);
    const std::uint32_t d = endian::be32(rest, 16);
    const std::uint32_t width = endian::be32(rest, 36) >> 16;
    const std::uint32_t height = endian::be32(rest, 40) >> 16;
    if (width == 0 || height == 0) return std::nullopt;  // an audio track, for example
    if (a == 0 && d == 0 && b != 0 && c != 0) return Dimensions{height, width};  // 90 or 270 degrees
    return Dimensions{width, height};
}

}  // namespace

bool is_type(const BoxHeader& box, std::string_view type) {
    return std::string_view(box.type.data(), box.type.size()) == type;
}

Result<std::optional<BoxHeader>> read_box(ByteSource& source, std::uint64_t position, std::uint64_t end) {
    if (position > end || end - position < 8) return std::nullopt;
    if (auto ok = source.seek(position); !ok) return fail(ok.error());
    std::uint8_t head[8];
    if (auto ok = read_exact(source, head); !ok) return fail(ok.error());
    std::uint64_t size = endian::be32(head, 0);
    std::uint64_t header_length = 8;
    if (size == 1) {
        auto large = read_be64(source);
        if (!large) return fail(large.error());
        if (*large < 16) return std::nullopt;
        size = *large;
        header_length = 16;
    } else if (size == 0) {
        size = end - position;  // the box runs to the end of its parent
    } else if (size < 8) {
        return std::nullopt;
    }
    BoxHeader box;
    box.payload_start = position + header_length;
    // A size beyond `end` (or saturating) is cut there, which also ends the walk.
    box.payload_end = size > end - position ? end : position + size;
    std::copy(head + 4, head + 8, box.type.begin());
    return box;
}

Result<std::vector<BoxHeader>> read_boxes(ByteSource& source, std::uint64_t start, std::uint64_t end) {
    std::vector<BoxHeader> boxes;
    std::uint64_t position = start;
    while (boxes.size() < kBoxLimit) {
        auto box = read_box(source, position, end);
        if (!box) return fail(box.error());
        if (!*box) break;
        boxes.push_back(**box);
        position = (*box)->payload_end;
    }
    return boxes;
}

Result<TimeHeader> read_time_header(ByteSource& source, const BoxHeader& box) {
    if (auto ok = source.seek(box.payload_start); !ok) return fail(ok.error());
    auto version = read_u8(source);
    if (!version) return fail(version.error());
    // flags, then the creation and modification times (wider in version 1)
    if (auto ok = skip(source, *version == 1 ? 3 + 16 : 3 + 8); !ok) return fail(ok.error());
    auto timescale = read_be32(source);
    if (!timescale) return fail(timescale.error());
    std::uint64_t duration = 0;
    if (*version == 1) {
        auto value = read_be64(source);
        if (!value) return fail(value.error());
        duration = *value;
    } else {
        auto value = read_be32(source);
        if (!value) return fail(value.error());
        duration = *value;
    }
    return TimeHeader{*version, *timescale, duration};
}

std::optional<std::uint64_t> to_milliseconds(std::uint64_t duration, std::uint32_t timescale) {
    // With duration = q × timescale + r the result is q × 1000 + r × 1000 ÷ timescale, and
    // r × 1000 stays below 2^42, so no intermediate product overflows.
    if (timescale == 0) return std::nullopt;
    const std::uint64_t q = duration / timescale;
    const std::uint64_t r = duration % timescale;
    std::uint64_t whole = 0;
    std::uint64_t total = 0;
    if (__builtin_mul_overflow(q, std::uint64_t{1000}, &whole)) return std::nullopt;
    if (__builtin_add_overflow(whole, r * 1000 / timescale, &total)) return std::nullopt;
    return total;
}

Result<std::optional<VideoHeader>> probe(ByteSource& source, std::uint64_t length) {
    auto top = read_boxes(source, 0, length);
    if (!top) return fail(top.error());
    const auto moov = std::find_if(top->begin(), top->end(), [](auto& b) { return is_type(b, "moov"); });
    if (moov == top->end()) return std::nullopt;

    auto children = read_boxes(source, moov->payload_start, moov->payload_end);
    if (!children) return fail(children.error());
    std::optional<TimeHeader> movie;
    std::optional<std::uint64_t> fragment_duration;
    bool fragmented = false;
    std::optional<Dimensions> picture;
    for (const BoxHeader& child : *children) {
        if (is_type(child, "mvhd")) {
            auto time = read_time_header(source, child);
            if (!time) return fail(time.error());
            movie = *time;  // a later movie header replaces an earlier one
        } else if (is_type(child, "mvex")) {
            auto duration = read_fragment_duration(source, child);
            if (!duration) return fail(duration.error());
            fragment_duration = *duration;
            fragmented = true;
        } else if (is_type(child, "trak")) {
            auto track = read_track(source, child);
            if (!track) return fail(track.error());
            if (!*track) continue;
            const auto area = [](const Dimensions& s) { return std::uint64_t{s.width} * s.height; };
            // Equal areas keep the earlier track.
            if (!picture || area(**track) > area(*picture)) picture = *track;
        }
    }
    if (!picture) return std::nullopt;
    std::optional<std::uint64_t> duration = movie_milliseconds(movie, fragment_duration);
    if (fragmented && !(fragment_duration && *fragment_duration > 0)) {
        // Without a movie-extends header the fragments tell the length. The picture is
        // known already: a damaged or cut fragment costs only the length.
        const auto walked = fragments_length(source, *children, moov->payload_end, length);
        if (!walked || walked->walk == FragmentWalk::Unmeasured) duration.reset();
        if (walked && walked->walk == FragmentWalk::Measured) duration = walked->milliseconds;
    }
    return VideoHeader{picture->width, picture->height, duration};
}

}  // namespace quorvane_lib::library::probe::mp4
