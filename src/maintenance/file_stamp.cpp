/*
 * Builds FileStamps from stat results, with both times in nanoseconds since the epoch; stamp_at
 * uses lstat, so it stamps a link itself.
 */
#include "maintenance/file_stamp.hpp"

#include <cerrno>

namespace quorvane_lib::maintenance {

namespace {

std::int64_t nanoseconds(const struct timespec& time) {
    // Example: 2 s and 500 ns give 2'000'000'500; an int64 holds about 292 years either side of
    // the epoch.
    return static_cast<std::int64_t>(time.tv_sec) * 1'000'000'000 + time.tv_nsec;
}

}  // namespace

FileStamp FileStamp::of(const struct stat& st) {
    return FileStamp{st.st_dev, st.st_ino, static_cast<std::int64_t>(st.st_size), nanoseconds(st.st_mtim),
                     nanoseconds(st.st_ctim)};
}

tl::expected<FileStamp, std::error_code> stamp_at(const std::filesystem::path& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return tl::unexpected(std::error_code(errno, std::generic_category()));
    return FileStamp::of(st);
}

}  // namespace quorvane_lib::maintenance
