#pragma once

// A folder for files that live as long as the process does (the tray's icons, which the panel reads
// by file name): made private under a given home and held, by an exclusive lock on the folder
// itself, until it is removed with its files as the process ends. A run that crashed leaves its
// folder behind, no longer held; a later start sweeps such folders away.

#include <filesystem>
#include <string>
#include <vector>

#include "framework/error.hpp"
#include "framework/unique_fd.hpp"

namespace quorvane_lib::framework {

// What such folders are called and what they hold: `<prefix>` and six letters or digits (as mkdtemp
// makes them), with nothing in them but regular files of the given names.
struct RunFolderKind {
    std::string prefix;
    std::vector<std::string> files;
    // Whether the name alone tells such a folder, so that an empty one is a run's that ended
    // before it wrote a file. Not so for a prefix that other programs may use as well: there
    // only a file of the kind tells the folder as this program's.
    bool own_prefix = true;
};

class RunFolder {
public:
    // Makes a new folder of `kind` in `home` (mode 0700) and holds it.
    static Result<RunFolder> make(const std::filesystem::path& home, RunFolderKind kind);

    RunFolder(RunFolder&&) noexcept = default;
    RunFolder& operator=(RunFolder&&) = delete;
    ~RunFolder() { remove(); }

    const std::filesystem::path& path() const { return path_; }
    // Removes the kind's files and the folder, and lets go of it. A folder holding anything else
    // stays as it is.
    void remove();

private:
    RunFolder(std::filesystem::path path, UniqueFd held, RunFolderKind kind)
        : path_(std::move(path)), held_(std::move(held)), kind_(std::move(kind)) {}

    std::filesystem::path path_;
    UniqueFd held_;  // the open folder, locked
    RunFolderKind kind_;
};

// Removes the folders of `kind` in `home` that ended runs left: real folders (never a link) of this
// user alone, held by no running process, holding nothing but regular files of this user that the
// kind names (one at least unless the prefix is the kind's own). Anything else is left as it is.
// Answers how many were removed.
std::size_t sweep_run_folders(const std::filesystem::path& home, const RunFolderKind& kind);

}  // namespace quorvane_lib::framework
