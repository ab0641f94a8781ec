#pragma once

#include <array>
#include <cstdint>
#include <filesystem>

#include "framework/unique_fd.hpp"
#include "library/probe/byte_source.hpp"

namespace quorvane_lib::library::probe {

// An open file read through one 8 KiB buffer. A seek inside the buffered range costs
// nothing; any other seek only moves the position, and the next read fetches there.
class FileSource final : public ByteSource {
public:
    static constexpr std::size_t kBufferSize = 8192;

    FileSource() = default;

    // Opens the file for reading only and returns its length.
    Result<std::uint64_t> open(const std::filesystem::path& path);

    Result<std::size_t> read(std::span<std::uint8_t> out) override;
    Result<void> seek(std::uint64_t offset) override;
    std::uint64_t position() const override { return position_; }

private:
    // Reads at `offset` until `out` is full or the file ends.
    Result<std::size_t> read_at(std::uint64_t offset, std::span<std::uint8_t> out);

    framework::UniqueFd fd_;
    std::uint64_t position_ = 0;
    std::uint64_t buffer_start_ = 0;  // file offset of buffer_[0]
    std::size_t buffer_length_ = 0;   // valid bytes in buffer_
    std::array<std::uint8_t, kBufferSize> buffer_;
};

}  // namespace quorvane_lib::library::probe
