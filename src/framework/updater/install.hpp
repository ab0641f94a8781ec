#pragma once

#include <filesystem>
#include <string>

#include <tl/expected.hpp>

namespace quorvane_lib::framework::updater {

// Whether the installation folder and the folder holding it can be written: a new
// version can only be swapped in where both can.
tl::expected<void, std::string> check_replaceable(const std::filesystem::path& installation);

// Unpacks the gzip tar open at `archive_fd` (already verified) into a fresh staging
// folder beside `installation`, checks that `program` (relative) is an executable
// regular file in it, and swaps it in for the installation. Entries with "..", absolute
// names, links pointing out of the staging folder, and anything but files, folders and
// symbolic links are refused. On failure the installation is left as it was and the
// staging folder is removed; on success the previous installation is removed.
tl::expected<void, std::string> install_archive(int archive_fd, const std::filesystem::path& installation,
                                                const std::filesystem::path& program);

}  // namespace quorvane_lib::framework::updater
