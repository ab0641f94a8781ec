#pragma once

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
// whose metadata cannot be read (following links). A dangling link therefore counts as
// free, and so does every name in a folder that cannot be read.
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
    virtual int fsync(int fd);
    virtual int unlink(const char* path);
};

// The real calls.
FileSystem& real_file_system();

// Moves from to to, also across file systems, and never replaces a file at to: when a
// file appears there between choosing the name and moving, the answer is
// errc::file_exists and nothing moved. A dangling symbolic link at to is replaced.
//
// Across file systems the contents go to a hidden temporary file in to's folder, which
// is flushed to disk and published under to's name before the source is removed: a
// failed copy leaves the source and no partial file; a failed removal leaves both.
std::error_code move_file(const std::filesystem::path& from, const std::filesystem::path& to,
                          FileSystem& files = real_file_system());

// unique_destination and move_file together: on a clash the next free name is taken.
// Answers the name the file now has.
tl::expected<std::filesystem::path, std::error_code> move_to_free_name(const std::filesystem::path& from,
                                                                       const std::filesystem::path& folder,
                                                                       std::string_view stem,
                                                                       std::string_view extension,
                                                                       FileSystem& files = real_file_system());

}  // namespace quorvane_lib::maintenance::relocate
