/*
 * Opens a path read-only and keeps it only if fstat on the open descriptor says it is regular, so
 * the stat and the descriptor describe the same file; that stat becomes the stamp, reads retry on
 * EINTR, and read_full loops until the buffer is full or the file ends.
 */
#include "maintenance/regular_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "maintenance/file_errors.hpp"

namespace quorvane_lib::maintenance {

namespace {

std::error_code last_error() { return {errno, std::generic_category()}; }

}  // namespace

tl::expected<RegularFile, std::error_code> RegularFile::open(const std::filesystem::path& path) {
    // O_NONBLOCK stops open from waiting on a FIFO with no writer; O_NOCTTY stops a terminal from
    // becoming the controlling one.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) return tl::unexpected(last_error());
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        // errno is saved first because close can overwrite it.
        const auto error = last_error();
        ::close(fd);
        return tl::unexpected(error);
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        return tl::unexpected(make_error_code(FileError::NotRegular));
    }
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    return RegularFile(fd, st);
}

tl::expected<FileStamp, std::error_code> RegularFile::stamp_now() const {
    struct stat st {};
    if (::fstat(fd(), &st) != 0) return tl::unexpected(last_error());
    return FileStamp::of(st);
}

tl::expected<std::size_t, std::error_code> RegularFile::read_some(char* into, std::size_t size) {
    for (;;) {
        const ssize_t got = ::read(fd(), into, size);
        if (got >= 0) return static_cast<std::size_t>(got);
        if (errno != EINTR) return tl::unexpected(last_error());
    }
}

tl::expected<std::size_t, std::error_code> RegularFile::read_full(char* into, std::size_t size) {
    std::size_t done = 0;
    while (done < size) {
        auto got = read_some(into + done, size - done);
        if (!got) return got;
        if (*got == 0) break;
        done += *got;
    }
    return done;
}

}  // namespace quorvane_lib::maintenance
