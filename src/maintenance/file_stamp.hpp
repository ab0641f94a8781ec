#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <system_error>

#include <tl/expected.hpp>

namespace quorvane_lib::maintenance {

// What a file was when we looked at it. Device and inode say which file a name leads to
// (two paths of one file, hard links or bind mounts, are not two copies of it); size and
// modification time whether its contents were rewritten; change time whether anything
// about it was touched at all.
struct FileStamp {
    dev_t device = 0;
    ino_t inode = 0;
    std::int64_t size = 0;
    std::int64_t modified_ns = 0;
    std::int64_t changed_ns = 0;

    static FileStamp of(const struct stat& st);

    bool same_file(const FileStamp& other) const { return device == other.device && inode == other.inode; }
    // The same file holding, as far as its metadata tells, the same contents. The change
    // time counts too: an edit can keep the size and set the modification time back, but
    // the system moves the change time on with every write.
    bool same_contents(const FileStamp& other) const {
        return same_file(other) && size == other.size && modified_ns == other.modified_ns &&
               changed_ns == other.changed_ns;
    }
    friend bool operator==(const FileStamp&, const FileStamp&) = default;
};

// The stamp of what the path itself names: a symbolic link is not followed.
tl::expected<FileStamp, std::error_code> stamp_at(const std::filesystem::path& path);

}  // namespace quorvane_lib::maintenance
