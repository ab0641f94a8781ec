#pragma once

#include <filesystem>
#include <string>

#include <tl/expected.hpp>

#include "framework/unique_fd.hpp"

namespace quorvane_lib::framework::updater {

// Whether the installation folder and the folder holding it can be written: a new
// version can only be swapped in where both can.
tl::expected<void, std::string> check_replaceable(const std::filesystem::path& installation);

// What an update keeps beside the installation, each under one fixed name so that what an
// interrupted update left behind can be found again: the downloaded package, the folder a
// package is unpacked into (which holds the previous version once the new one is in place)
// and, on file systems that cannot exchange two folders at once, the previous version.
struct UpdatePlaces {
    std::filesystem::path package;
    std::filesystem::path staging;
    std::filesystem::path aside;
    std::filesystem::path lock;  // held while an update is under way, removed when it ends

    static UpdatePlaces beside(const std::filesystem::path& installation);
};

// Held by the one process that updates an installation, from before the download until the new
// version runs or the previous one is back; the kernel lets go when that process ends. While it
// is held, the places above belong to that update and no other process touches them.
class UpdateLock {
public:
    // Busy: another process holds it, an update is under way. Unavailable: no lock file can be
    // made there (a folder this user cannot write, where nothing can be updated or cleared).
    enum class Refusal { Busy, Unavailable };
    static tl::expected<UpdateLock, Refusal> try_take(const std::filesystem::path& installation);
    UpdateLock(UpdateLock&&) = default;
    UpdateLock& operator=(UpdateLock&&) = default;
    ~UpdateLock();

private:
    UpdateLock(std::filesystem::path path, int fd) : path_(std::move(path)), fd_(fd) {}
    std::filesystem::path path_;
    framework::UniqueFd fd_;
};

// Removes whatever an interrupted update left under those names; nothing else is touched, and
// nothing at all while another process is updating the installation.
void remove_leftovers(const std::filesystem::path& installation);

// Removes a whole unpacked version, also one whose folders the package made read-only. It always
// ends: a file in use that a FUSE driver keeps under a new name stays, with its folders, for the
// next `remove_leftovers`.
void remove_version(const std::filesystem::path& path);

// The new version in place; the previous one waits at `previous` until the new program is
// known to run (then `discard_previous`) or has failed (then `roll_back`).
struct Installed {
    std::filesystem::path installation;
    std::filesystem::path previous;
};

// Unpacks the gzip tar open at `archive_fd` (already verified) into the staging folder
// beside `installation`, checks that `program` (relative) is an executable regular file in
// it, writes it all to disk and swaps it in for the installation. Entries with "..",
// absolute names, links pointing out of the staging folder, and anything but files, folders
// and symbolic links are refused; no entry keeps a set-user-id, set-group-id or sticky bit or
// may be written by others than its owner. On failure the installation is left as it was
// and the staging folder is removed.
tl::expected<Installed, std::string> install_archive(int archive_fd, const std::filesystem::path& installation,
                                                     const std::filesystem::path& program);

// Puts the previous version back in place and removes the one that failed.
tl::expected<void, std::string> roll_back(const Installed& installed);

// Removes the previous version once the new one runs.
void discard_previous(const Installed& installed);

}  // namespace quorvane_lib::framework::updater
