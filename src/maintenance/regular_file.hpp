#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <filesystem>
#include <system_error>

#include <tl/expected.hpp>

#include "framework/unique_fd.hpp"
#include "maintenance/file_stamp.hpp"

namespace quorvane_lib::maintenance {

// A file opened for reading, and only when it is a regular file. Opening never waits: a
// named pipe left where a catalogued file was would otherwise block the job until someone
// wrote into it, and no cancel could reach it.
class RegularFile {
public:
    static tl::expected<RegularFile, std::error_code> open(const std::filesystem::path& path);

    int fd() const { return fd_.get(); }
    // The file as it was when opened.
    const struct stat& status() const { return status_; }
    FileStamp stamp() const { return FileStamp::of(status_); }
    // The file as it is now, whatever name it has by then.
    tl::expected<FileStamp, std::error_code> stamp_now() const;

    // Up to size bytes; 0 at the end of the file.
    tl::expected<std::size_t, std::error_code> read_some(char* into, std::size_t size);
    // Fills into up to size bytes, fewer only at the end of the file.
    tl::expected<std::size_t, std::error_code> read_full(char* into, std::size_t size);

private:
    RegularFile(int fd, const struct stat& status) : fd_(fd), status_(status) {}

    framework::UniqueFd fd_;
    struct stat status_ {};
};

}  // namespace quorvane_lib::maintenance
