#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

#include <tl/expected.hpp>

namespace quorvane_lib::maintenance::relocate {

// A file name cut at its last point. ".profile" has no extension; "photo." has an
// empty one. Both parts are valid UTF-8 (invalid bytes become U+FFFD).
struct NameParts {
    std::string stem;
    std::string extension;
};

NameParts split_name(const std::filesystem::path& path);

// The first name of the form "stem.ext", "stem (1).ext", "stem (2).ext", ... in folder
// that nothing takes: a symbolic link takes its name even when it leads nowhere. Every
// name in a folder that cannot be read counts as free (the move then fails).
std::filesystem::path unique_destination(const std::filesystem::path& folder, std::string_view stem,
                                         std::string_view extension);

// The few system calls a move is made of, so tests can make any one of them fail.
// Each returns 0 or an errno value.
class FileSystem {
public:
    virtual ~FileSystem() = default;
    // Renames without ever replacing an existing name (EEXIST then).
    virtual int rename_noreplace(const char* from, const char* to);
    // Writes part of a buffer; the number written, or -errno.
    virtual ssize_t write(int fd, const void* data, std::size_t size);
    // Permission bits and access and modification times of an open file.
    virtual int set_mode(int fd, mode_t mode);
    virtual int set_times(int fd, const struct timespec times[2]);
    virtual int fsync(int fd);
    virtual int unlink(const char* path);
};

// The real calls.
FileSystem& real_file_system();

// Moves from to to, also across file systems, and never replaces anything at to (a
// symbolic link included): when a name appears there between choosing it and moving, the
// answer is errc::file_exists and nothing moved.
//
// Across file systems only a regular file is moved (FileError::NotRegular otherwise,
// found without waiting on a named pipe). Its contents, permission bits and times go to a
// hidden temporary file in to's folder, which is flushed to disk and published under to's
// name before the source is removed: a failed copy leaves the source and no partial file;
// a failed removal leaves both. A source edited or replaced during the copy is not
// removed either: both stay and the answer is FileError::ChangedDuringCopy.
std::error_code move_file(const std::filesystem::path& from, const std::filesystem::path& to,
                          FileSystem& files = real_file_system());

// unique_destination and move_file together: on a clash the next free name is taken.
// Answers the name the file now has.
tl::expected<std::filesystem::path, std::error_code> move_to_free_name(const std::filesystem::path& from,
                                                                       const std::filesystem::path& folder,
                                                                       std::string_view stem,
                                                                       std::string_view extension,
                                                                       FileSystem& files = real_file_system());

// Removes the hidden temporary files a move killed part way through left in folder, and
// nothing else; answers how many went.
std::size_t remove_stale_temporaries(const std::filesystem::path& folder);

}  // namespace quorvane_lib::maintenance::relocate
