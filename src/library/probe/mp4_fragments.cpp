#include "library/probe/mp4_fragments.hpp"

#include <algorithm>
#include <bit>
#include <limits>
#include <unordered_map>

#include "library/probe/endian.hpp"

namespace quorvane_lib::library::probe::mp4 {

namespace {

constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();

// Flags of the track fragment header and of a track run that this walk reads.
constexpr std::uint32_t kBaseDataOffset = 0x01;
constexpr std::uint32_t kSampleDescriptionIndex = 0x02;
constexpr std::uint32_t kDefaultSampleDuration = 0x08;
constexpr std::uint32_t kDataOffset = 0x01;
constexpr std::uint32_t kFirstSampleFlags = 0x04;
constexpr std::uint32_t kSampleDuration = 0x100;
constexpr std::uint32_t kSampleFields = 0xF00;  // duration, size, flags, composition offset

// One track as the movie box describes it, and how far its samples reach so far.
struct Track {
    std::uint32_t timescale = 0;
    std::optional<std::uint32_t> default_duration;  // from the track-extends box
    std::uint64_t end = 0;   // in the track's media timescale: the latest sample end seen
    std::uint64_t next = 0;  // where a fragment that states no decode time starts
};

using Tracks = std::unordered_map<std::uint32_t, Track>;

// Reads boxes one at a time under the walk's limits; remembers when the walk could not
// see everything, so that the caller reports no length rather than a partial one.
class Walker {
public:
    explicit Walker(ByteSource& source) : source_(source) {}

    ByteSource& source() { return source_; }
    bool complete() const { return complete_; }
    void give_up() { complete_ = false; }

    // The box at `position` within `end`; none at the end of the range, and none (making
    // the walk incomplete) for a damaged size or once the walk has read its limit.
    Result<std::optional<BoxHeader>> next(std::uint64_t position, std::uint64_t end) {
        if (!complete_ || position > end || end - position < 8) return std::nullopt;
        if (boxes_read_ == kFragmentBoxLimit) {
            give_up();
            return std::nullopt;
        }
        ++boxes_read_;
        auto box = read_box(source_, position, end);
        if (box && !*box) give_up();  // a size too small for its header: the rest cannot be found
        return box;
    }

    Result<std::vector<BoxHeader>> list(const BoxHeader& parent) {
        std::vector<BoxHeader> boxes;
        for (std::uint64_t position = parent.payload_start;;) {
            auto box = next(position, parent.payload_end);
            if (!box) return fail(box.error());
            if (!*box) return boxes;
            boxes.push_back(**box);
            position = (*box)->payload_end;
        }
    }

    // Takes `bytes` from the budget for per-sample tables; false once it is spent.
    bool take_table_bytes(std::uint64_t bytes) {
        if (bytes > kSampleTableBytesLimit - table_bytes_) {
            give_up();
            return false;
        }
        table_bytes_ += bytes;
        return true;
    }

private:
    ByteSource& source_;
    std::size_t boxes_read_ = 0;
    std::uint64_t table_bytes_ = 0;
    bool complete_ = true;
};

const BoxHeader* first_of(const std::vector<BoxHeader>& boxes, std::string_view type) {
    const auto found = std::find_if(boxes.begin(), boxes.end(), [&](const BoxHeader& b) { return is_type(b, type); });
    return found == boxes.end() ? nullptr : &*found;
}

// A full box's version and flags, leaving the source just after them.
struct FullBox {
    std::uint8_t version = 0;
    std::uint32_t flags = 0;
};

Result<FullBox> read_full_box(ByteSource& source, const BoxHeader& box) {
    if (auto ok = source.seek(box.payload_start); !ok) return fail(ok.error());
    auto word = read_be32(source);
    if (!word) return fail(word.error());
    return FullBox{static_cast<std::uint8_t>(*word >> 24), *word & 0xFFFFFF};
}

// A 64-bit field in version 1 of a box, a 32-bit one otherwise.
Result<std::uint64_t> read_sized(ByteSource& source, std::uint8_t version) {
    if (version == 1) return read_be64(source);
    return read_be32(source).map([](std::uint32_t value) { return std::uint64_t{value}; });
}

// Adds a track from its tkhd (the id) and mdia/mdhd (timescale, and the duration of the
// samples inside moov). A track without either cannot be placed in time and is left out.
Result<void> add_track(ByteSource& source, const BoxHeader& trak, Tracks& tracks) {
    auto children = read_boxes(source, trak.payload_start, trak.payload_end);
    if (!children) return fail(children.error());
    const BoxHeader* tkhd = first_of(*children, "tkhd");
    const BoxHeader* mdia = first_of(*children, "mdia");
    if (tkhd == nullptr || mdia == nullptr) return {};
    auto media_boxes = read_boxes(source, mdia->payload_start, mdia->payload_end);
    if (!media_boxes) return fail(media_boxes.error());
    const BoxHeader* mdhd = first_of(*media_boxes, "mdhd");
    if (mdhd == nullptr) return {};

    auto header = read_full_box(source, *tkhd);
    if (!header) return fail(header.error());
    if (auto ok = skip(source, header->version == 1 ? 16 : 8); !ok) return fail(ok.error());  // creation, modification
    auto id = read_be32(source);
    if (!id) return fail(id.error());

    auto media = read_time_header(source, *mdhd);
    if (!media) return fail(media.error());
    // All ones means the duration is unknown; the fragments then tell the whole.
    const bool unknown = media->duration == (media->version == 1 ? kMax : 0xFFFFFFFFu);
    const std::uint64_t in_moov = unknown ? 0 : media->duration;
    tracks[*id] = Track{media->timescale, std::nullopt, in_moov, in_moov};
    return {};
}

// The default sample durations of the track-extends boxes in mvex.
Result<void> add_defaults(ByteSource& source, const BoxHeader& mvex, Tracks& tracks) {
    auto children = read_boxes(source, mvex.payload_start, mvex.payload_end);
    if (!children) return fail(children.error());
    for (const BoxHeader& trex : *children) {
        if (!is_type(trex, "trex")) continue;
        if (auto ok = read_full_box(source, trex); !ok) return fail(ok.error());
        std::uint8_t fields[12];  // track id, sample description index, sample duration
        if (auto ok = read_exact(source, fields); !ok) return fail(ok.error());
        if (const auto track = tracks.find(endian::be32(fields, 0)); track != tracks.end())
            track->second.default_duration = endian::be32(fields, 8);
    }
    return {};
}

// The summed sample durations of one track run, in media units; none (the walk given up)
// when they cannot be told.
Result<std::optional<std::uint64_t>> run_duration(Walker& walker, const BoxHeader& trun,
                                                  std::optional<std::uint32_t> default_duration) {
    ByteSource& source = walker.source();
    auto header = read_full_box(source, trun);
    if (!header) return fail(header.error());
    auto count = read_be32(source);
    if (!count) return fail(count.error());
    const std::uint32_t flags = header->flags;
    if (!(flags & kSampleDuration)) {
        if (*count == 0) return std::uint64_t{0};
        if (!default_duration) {
            walker.give_up();
            return std::nullopt;
        }
        return std::uint64_t{*count} * *default_duration;  // both below 2^32: no overflow
    }
    const std::uint64_t skipped = (flags & kDataOffset ? 4 : 0) + (flags & kFirstSampleFlags ? 4 : 0);
    if (auto ok = skip(source, skipped); !ok) return fail(ok.error());
    // Each sample's fields follow in a fixed order, the duration first.
    const std::uint64_t stride = 4 * static_cast<std::uint64_t>(std::popcount(flags & kSampleFields));
    const std::uint64_t table = std::uint64_t{*count} * stride;
    const std::uint64_t room = trun.payload_end - std::min(trun.payload_end, trun.payload_start + 8 + skipped);
    if (table > room || !walker.take_table_bytes(table)) {
        walker.give_up();  // a count the box cannot hold is damage
        return std::nullopt;
    }
    std::vector<std::uint8_t> entries(static_cast<std::size_t>(table));
    if (auto ok = read_exact(source, entries); !ok) return fail(ok.error());
    std::uint64_t sum = 0;
    for (std::size_t at = 0; at < entries.size(); at += static_cast<std::size_t>(stride))
        sum += endian::be32(entries, at);  // at most 2^32 samples of below 2^32 each: no overflow
    return sum;
}

// One track fragment: where it starts (its decode time, else where the track's previous
// fragment ended) and how long its runs last.
Result<void> read_track_fragment(Walker& walker, const BoxHeader& traf, Tracks& tracks) {
    ByteSource& source = walker.source();
    auto children = walker.list(traf);
    if (!children) return fail(children.error());
    const BoxHeader* tfhd = first_of(*children, "tfhd");
    if (tfhd == nullptr) {
        walker.give_up();  // whose samples these are cannot be told
        return {};
    }
    auto header = read_full_box(source, *tfhd);
    if (!header) return fail(header.error());
    auto id = read_be32(source);
    if (!id) return fail(id.error());
    const auto found = tracks.find(*id);
    if (found == tracks.end()) return {};  // a track the movie box does not describe
    Track& track = found->second;
    std::optional<std::uint32_t> default_duration = track.default_duration;
    if (header->flags & kDefaultSampleDuration) {
        const std::uint64_t skipped =
            (header->flags & kBaseDataOffset ? 8 : 0) + (header->flags & kSampleDescriptionIndex ? 4 : 0);
        if (auto ok = skip(source, skipped); !ok) return fail(ok.error());
        auto value = read_be32(source);
        if (!value) return fail(value.error());
        default_duration = *value;
    }

    std::uint64_t start = track.next;
    if (const BoxHeader* tfdt = first_of(*children, "tfdt")) {
        auto decode = read_full_box(source, *tfdt);
        if (!decode) return fail(decode.error());
        auto time = read_sized(source, decode->version);
        if (!time) return fail(time.error());
        start = *time;
    }
    std::uint64_t end = start;
    for (const BoxHeader& trun : *children) {
        if (!is_type(trun, "trun")) continue;
        auto duration = run_duration(walker, trun, default_duration);
        if (!duration) return fail(duration.error());
        if (!*duration || __builtin_add_overflow(end, **duration, &end)) {
            walker.give_up();
            return {};
        }
    }
    track.next = end;
    track.end = std::max(track.end, end);
    return {};
}

}  // namespace

Result<FragmentsLength> fragments_length(ByteSource& source, const std::vector<BoxHeader>& moov_children,
                                         std::uint64_t moov_end, std::uint64_t length) {
    Tracks tracks;
    for (const BoxHeader& child : moov_children) {
        if (!is_type(child, "trak")) continue;
        if (auto ok = add_track(source, child, tracks); !ok) return fail(ok.error());
    }
    for (const BoxHeader& child : moov_children) {
        if (!is_type(child, "mvex")) continue;
        if (auto ok = add_defaults(source, child, tracks); !ok) return fail(ok.error());
    }

    Walker walker(source);
    bool fragments = false;
    for (std::uint64_t position = moov_end;;) {
        auto box = walker.next(position, length);
        if (!box) return fail(box.error());
        if (!*box) break;
        position = (*box)->payload_end;
        if (!is_type(**box, "moof")) continue;  // media data, indexes, padding
        fragments = true;
        auto trafs = walker.list(**box);
        if (!trafs) return fail(trafs.error());
        for (const BoxHeader& traf : *trafs) {
            if (!is_type(traf, "traf")) continue;
            if (auto ok = read_track_fragment(walker, traf, tracks); !ok) return fail(ok.error());
        }
    }
    if (!walker.complete()) return FragmentsLength{FragmentWalk::Unmeasured, std::nullopt};
    if (!fragments) return FragmentsLength{};

    std::optional<std::uint64_t> longest;
    for (const auto& [id, track] : tracks) {
        const auto milliseconds = to_milliseconds(track.end, track.timescale);
        if (milliseconds && (!longest || *milliseconds > *longest)) longest = milliseconds;
    }
    if (longest == std::uint64_t{0}) longest.reset();  // a zero length is no length
    return FragmentsLength{FragmentWalk::Measured, longest};
}

}  // namespace quorvane_lib::library::probe::mp4
