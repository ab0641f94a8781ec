/*
 * Reads a file through one buffer with positioned reads, so the descriptor's own offset is never
 * used and seeking only moves a stored position. Small reads refill the buffer at the current
 * position and copy from it, while reads at least the buffer's size bypass it. open must succeed
 * before read works.
 */
#include "library/probe/file_source.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <system_error>

namespace quorvane_lib::library::probe {

namespace {

AppError os_error(int code) { return read_error(std::generic_category().message(code)); }

}  // namespace

Result<std::uint64_t> FileSource::open(const std::filesystem::path& path) {
    // Non-blocking, so that a named pipe left where a file was cannot stall the scan;
    // regular files read the same either way.
    fd_ = framework::UniqueFd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (fd_.get() < 0) return fail(os_error(errno));
    struct stat info {};
    if (::fstat(fd_.get(), &info) != 0) return fail(os_error(errno));
    // A reopened source starts at zero with nothing buffered, so bytes from an earlier file cannot
    // be served.
    position_ = buffer_start_ = 0;
    buffer_length_ = 0;
    return static_cast<std::uint64_t>(info.st_size);
}

Result<std::size_t> FileSource::read_at(std::uint64_t offset, std::span<std::uint8_t> out) {
    std::size_t done = 0;
    while (done < out.size()) {
        if (offset + done > kMaxOffset) return fail(read_error("invalid read offset"));
        // pread leaves the descriptor offset alone and may return fewer bytes than asked, hence
        // the loop.
        const ssize_t got = ::pread(fd_.get(), out.data() + done, out.size() - done, static_cast<off_t>(offset + done));
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return fail(os_error(errno));
        // Zero bytes means end of file; the count read so far is returned without error.
        if (got == 0) break;
        done += static_cast<std::size_t>(got);
    }
    return done;
}

Result<std::size_t> FileSource::read(std::span<std::uint8_t> out) {
    if (fd_.get() < 0) return fail(read_error("file not open"));
    std::size_t done = 0;
    while (done < out.size()) {
        // After a seek, the position may lie before or beyond the buffered range; only offsets
        // from buffer_start_ up to its end are served from the buffer.
        const bool buffered = position_ >= buffer_start_ && position_ - buffer_start_ < buffer_length_;
        if (buffered) {
            const auto at = static_cast<std::size_t>(position_ - buffer_start_);
            const std::size_t n = std::min(out.size() - done, buffer_length_ - at);
            std::memcpy(out.data() + done, buffer_.data() + at, n);
            done += n;
            position_ += n;
            continue;
        }
        const std::span<std::uint8_t> rest = out.subspan(done);
        if (rest.size() >= kBufferSize) {
            // Large payloads go straight to the caller rather than through the buffer.
            auto got = read_at(position_, rest);
            if (!got) return fail(got.error());
            done += *got;
            position_ += *got;
            // read_at has already read until the file ended, so nothing more can follow.
            break;
        }
        auto got = read_at(position_, buffer_);
        if (!got) return fail(got.error());
        buffer_start_ = position_;
        buffer_length_ = *got;
        // An empty refill means the position is at or past the end; the short count tells the
        // caller the data ended.
        if (*got == 0) break;
    }
    return done;
}

Result<void> FileSource::seek(std::uint64_t offset) {
    if (offset > kMaxOffset) return fail(read_error("invalid seek to an offset beyond the largest file offset"));
    position_ = offset;
    return {};
}

}  // namespace quorvane_lib::library::probe
