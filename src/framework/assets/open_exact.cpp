/*
 * Opens a canonical path through openat2 with links refused, falls back to walking folder
 * descriptors when that call is unavailable, then keeps the descriptor only for a regular file and
 * records its size.
 */
#include "framework/assets/open_exact.hpp"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace quorvane_lib::framework::assets {

namespace {

// O_NONBLOCK keeps a FIFO from holding up the open; settle then turns it away as not regular.
constexpr int kFileFlags = O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;

// Only a missing entry is Missing; every other error, a link or a denied permission among them, is
// Refused.
ExactFile::Fault fault_of(int error) {
    return error == ENOENT ? ExactFile::Fault::Missing : ExactFile::Fault::Refused;
}

}  // namespace

// Takes ownership of fd: when fstat fails or the file is not regular, it closes it and reports
// Missing.
std::variant<ExactFile, ExactFile::Fault> ExactFile::settle(int fd) {
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return Fault::Missing;
    }
    return ExactFile(fd, static_cast<std::uint64_t>(info.st_size));
}

std::variant<ExactFile, ExactFile::Fault> ExactFile::open(const std::filesystem::path& canonical) {
    if (!canonical.is_absolute()) return Fault::Refused;
    open_how how{};
    how.flags = kFileFlags;
    how.resolve = RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
    const long fd = ::syscall(SYS_openat2, AT_FDCWD, canonical.c_str(), &how, sizeof how);
    if (fd >= 0) return settle(static_cast<int>(fd));
    if (errno == ENOSYS || errno == EPERM) return open_by_walk(canonical);  // older kernel or a filter
    return fault_of(errno);
}

std::variant<ExactFile, ExactFile::Fault> ExactFile::open_by_walk(const std::filesystem::path& canonical) {
    if (!canonical.is_absolute()) return Fault::Refused;
    // The O_PATH descriptors only name folders for openat; each is closed as soon as the next is
    // opened.
    int folder = ::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0) return fault_of(errno);
    std::filesystem::path last;
    for (const auto& part : canonical.relative_path()) {
        if (part == "." || part == ".." || part.empty()) {  // a canonical path has none
            ::close(folder);
            return Fault::Refused;
        }
        // The newest component waits in `last`, so only the folders before it are walked: for
        // "/a/b/c" the loop opens "a" and "b", and the final openat opens "c".
        if (!last.empty()) {
            // O_NOFOLLOW with O_DIRECTORY fails on a link: only real folders are walked.
            const int next = ::openat(folder, last.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            const int error = errno;
            ::close(folder);
            if (next < 0) return error == ENOTDIR ? Fault::Refused : fault_of(error);
            folder = next;
        }
        last = part;
    }
    // The path "/" alone has no component and is refused.
    if (last.empty()) {
        ::close(folder);
        return Fault::Refused;
    }
    const int fd = ::openat(folder, last.c_str(), kFileFlags | O_NOFOLLOW);
    const int error = errno;
    ::close(folder);
    if (fd < 0) return fault_of(error);
    return settle(fd);
}

}  // namespace quorvane_lib::framework::assets
