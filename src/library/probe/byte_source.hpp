#pragma once

#include <cstdint>
#include <span>

#include "error/result.hpp"

namespace quorvane_lib::library::probe {

// What the header readers read from: a file behind a small buffer in the program,
// a byte span in tests and fuzzing. Positions are absolute byte offsets.
class ByteSource {
public:
    virtual ~ByteSource() = default;

    // Fills `out` from the current position and advances past what it read. Fewer
    // bytes than asked for only where the data ends.
    virtual Result<std::size_t> read(std::span<std::uint8_t> out) = 0;
    // Moves to an absolute offset. An offset past the end is allowed (reads then give
    // nothing); one above the largest signed 64-bit value is an error, as for files.
    virtual Result<void> seek(std::uint64_t offset) = 0;
    virtual std::uint64_t position() const = 0;
};

// The largest offset a file can be positioned at.
inline constexpr std::uint64_t kMaxOffset = 0x7FFF'FFFF'FFFF'FFFFull;

// Fills `out` completely or fails (running out of data is an error).
Result<void> read_exact(ByteSource& source, std::span<std::uint8_t> out);
Result<std::uint8_t> read_u8(ByteSource& source);
Result<std::uint16_t> read_be16(ByteSource& source);
Result<std::uint32_t> read_be32(ByteSource& source);
Result<std::uint64_t> read_be64(ByteSource& source);

// Moves forward `count` bytes from the current position.
Result<void> skip(ByteSource& source, std::uint64_t count);

// An I/O error carrying a reader's own text.
AppError read_error(std::string_view text);

// A source over bytes held in memory; the bytes must outlive it.
class SpanSource final : public ByteSource {
public:
    explicit SpanSource(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

    Result<std::size_t> read(std::span<std::uint8_t> out) override;
    Result<void> seek(std::uint64_t offset) override;
    std::uint64_t position() const override { return position_; }

private:
    std::span<const std::uint8_t> bytes_;
    std::uint64_t position_ = 0;
};

}  // namespace quorvane_lib::library::probe
