/*
 * Implements the helpers the header readers build on. read_exact turns a short read into an I/O
 * error, the big-endian integer reads are layered on it, and skip is expressed as an absolute
 * seek. SpanSource's read copies out of the span, and its seek only records the position.
 */
#include "library/probe/byte_source.hpp"

#include <algorithm>
#include <array>
#include <cstring>

namespace quorvane_lib::library::probe {

namespace {

template <std::size_t N>
Result<std::uint64_t> read_be(ByteSource& source) {
    std::array<std::uint8_t, N> bytes{};
    // A short read fails the whole value; no partial bytes are folded in.
    if (auto done = read_exact(source, bytes); !done) return fail(done.error());
    std::uint64_t value = 0;
    // The most significant byte comes first: bytes 01 02 give 0x0102.
    for (const std::uint8_t b : bytes) value = (value << 8) | b;
    return value;
}

}  // namespace

AppError read_error(std::string_view text) { return AppError::from_io(text); }

Result<void> read_exact(ByteSource& source, std::span<std::uint8_t> out) {
    auto got = source.read(out);
    if (!got) return fail(got.error());
    // A source returns fewer bytes only where the data ends, so any shortfall here means the data
    // ran out.
    if (*got < out.size()) return fail(read_error("unexpected end of file"));
    return {};
}

Result<std::uint8_t> read_u8(ByteSource& source) {
    return read_be<1>(source).map([](std::uint64_t v) { return static_cast<std::uint8_t>(v); });
}
Result<std::uint16_t> read_be16(ByteSource& source) {
    return read_be<2>(source).map([](std::uint64_t v) { return static_cast<std::uint16_t>(v); });
}
Result<std::uint32_t> read_be32(ByteSource& source) {
    return read_be<4>(source).map([](std::uint64_t v) { return static_cast<std::uint32_t>(v); });
}
Result<std::uint64_t> read_be64(ByteSource& source) { return read_be<8>(source); }

Result<void> skip(ByteSource& source, std::uint64_t count) {
    if (count > kMaxOffset) return fail(read_error("skip count too large"));
    const std::uint64_t from = source.position();
    // Both are at most 2^63 - 1, so the sum cannot wrap; seek rejects what no file can reach.
    return source.seek(from + count);
}

Result<std::size_t> SpanSource::read(std::span<std::uint8_t> out) {
    // A position past the end, which seek allows, reads as empty rather than failing.
    if (position_ >= bytes_.size()) return std::size_t{0};
    const auto at = static_cast<std::size_t>(position_);
    const std::size_t n = std::min(out.size(), bytes_.size() - at);
    if (n > 0) std::memcpy(out.data(), bytes_.data() + at, n);
    position_ += n;
    return n;
}

Result<void> SpanSource::seek(std::uint64_t offset) {
    if (offset > kMaxOffset) return fail(read_error("invalid seek to an offset beyond the largest file offset"));
    position_ = offset;
    return {};
}

}  // namespace quorvane_lib::library::probe
