#include "framework/run_folder.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <string_view>

namespace quorvane_lib::framework {

namespace fs = std::filesystem;

namespace {

constexpr int kTries = 5;

bool named_like(std::string_view name, std::string_view prefix) {
    if (!name.starts_with(prefix) || name.size() != prefix.size() + 6) return false;
    return std::all_of(name.begin() + static_cast<std::ptrdiff_t>(prefix.size()), name.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    });
}

// The folder's entries other than "." and ".."; none when it cannot be read.
std::optional<std::vector<std::string>> entries_of(int folder) {
    const int own = ::fcntl(folder, F_DUPFD_CLOEXEC, 0);
    if (own < 0) return std::nullopt;
    DIR* dir = ::fdopendir(own);
    if (dir == nullptr) {
        ::close(own);
        return std::nullopt;
    }
    ::rewinddir(dir);
    std::vector<std::string> names;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string_view name = entry->d_name;
        if (name != "." && name != "..") names.emplace_back(name);
    }
    ::closedir(dir);
    return names;
}

// Opens `name` in `home` when it is a real folder of this user alone; never follows a link.
UniqueFd open_own_folder(int home, const std::string& name) {
    UniqueFd folder(::openat(home, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    struct stat st{};
    if (folder.get() < 0 || ::fstat(folder.get(), &st) != 0) return {};
    if (!S_ISDIR(st.st_mode) || st.st_uid != ::geteuid() || (st.st_mode & 077) != 0) return {};
    return folder;
}

// Removes the open `folder`, named `name` in the folder `parent`, with its files, when it holds
// nothing but regular files of this user that `kind` names (one at least unless `empty_is_ours`);
// otherwise touches nothing.
bool remove_folder(int folder, int parent, const char* name, const RunFolderKind& kind, bool empty_is_ours) {
    auto names = entries_of(folder);
    if (!names || (names->empty() && !empty_is_ours)) return false;
    for (const auto& file : *names) {
        struct stat st{};
        if (std::find(kind.files.begin(), kind.files.end(), file) == kind.files.end()) return false;
        if (::fstatat(folder, file.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return false;
        if (!S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) return false;
    }
    // Unlinking never follows a link, and only this user can change a folder of mode 0700.
    for (const auto& file : *names) {
        if (::unlinkat(folder, file.c_str(), 0) != 0 && errno != ENOENT) return false;
    }
    return ::unlinkat(parent, name, AT_REMOVEDIR) == 0;
}

// Whether the open `folder` is still the one at `path`.
bool still_at(int folder, const fs::path& path) {
    struct stat open{};
    struct stat named{};
    return ::fstat(folder, &open) == 0 && ::lstat(path.c_str(), &named) == 0 && open.st_dev == named.st_dev &&
           open.st_ino == named.st_ino;
}

}  // namespace

Result<RunFolder> RunFolder::make(const fs::path& home, RunFolderKind kind) {
    for (int attempt = 0; attempt < kTries; ++attempt) {
        std::string name = (home / (kind.prefix + "XXXXXX")).string();
        if (::mkdtemp(name.data()) == nullptr)
            return failure("cannot make a folder in " + home.string() + ": " + std::strerror(errno));
        UniqueFd folder(::open(name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (folder.get() < 0) return failure("cannot open " + name + ": " + std::strerror(errno));
        // Another start's sweep may take the new, empty folder for a leftover between its making
        // and its lock: it then holds the folder or has removed it, and another one is made.
        if (::flock(folder.get(), LOCK_EX | LOCK_NB) == 0) {
            if (!still_at(folder.get(), name)) continue;
        } else if (errno == EWOULDBLOCK) {
            continue;
        }
        // On a file system without locks no sweep can hold the folder either, so it is kept unheld.
        return RunFolder(name, std::move(folder), std::move(kind));
    }
    return failure("cannot keep a folder in " + home.string());
}

void RunFolder::remove() {
    if (held_.get() < 0) return;
    remove_folder(held_.get(), AT_FDCWD, path_.c_str(), kind_, true);
    held_ = UniqueFd();
}

std::size_t sweep_run_folders(const fs::path& home, const RunFolderKind& kind) {
    UniqueFd home_fd(::open(home.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (home_fd.get() < 0) return 0;
    auto names = entries_of(home_fd.get());
    if (!names) return 0;
    std::size_t removed = 0;
    for (const auto& name : *names) {
        if (!named_like(name, kind.prefix)) continue;
        UniqueFd folder = open_own_folder(home_fd.get(), name);
        // A running process holds its folder locked.
        if (folder.get() < 0 || ::flock(folder.get(), LOCK_EX | LOCK_NB) != 0) continue;
        if (remove_folder(folder.get(), home_fd.get(), name.c_str(), kind, kind.own_prefix)) ++removed;
    }
    return removed;
}

}  // namespace quorvane_lib::framework
