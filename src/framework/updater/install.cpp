#include "framework/updater/install.hpp"

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "framework/unique_fd.hpp"

namespace quorvane_lib::framework::updater {
namespace {

namespace fs = std::filesystem;
using Failure = tl::unexpected<std::string>;

// rwxr-xr-x at most: no set-user-id, set-group-id or sticky bit, no write for group or others.
constexpr mode_t kSaneModeBits = 0755;

struct ReadDeleter {
    void operator()(archive* a) const { archive_read_free(a); }
};
struct WriteDeleter {
    void operator()(archive* a) const { archive_write_free(a); }
};

std::string errno_text(std::string_view what) { return std::string(what) + ": " + std::strerror(errno); }

// libarchive's text for a failed write ("Write failed") leaves out why, such as a full disk.
std::string write_error(archive* writer) {
    const char* text = archive_error_string(writer);
    std::string why = text != nullptr ? text : "unknown error";
    const int code = archive_errno(writer);
    if (code > 0 && why.find(std::strerror(code)) == std::string::npos) why += std::string(": ") + std::strerror(code);
    return why;
}

// A relative name that stays inside the folder it is resolved in: no empty name, no
// leading "/", no ".." component.
bool stays_inside(std::string_view name) {
    if (name.empty() || name.front() == '/') return false;
    std::size_t start = 0;
    while (start <= name.size()) {
        std::size_t end = name.find('/', start);
        if (end == std::string_view::npos) end = name.size();
        if (name.substr(start, end - start) == "..") return false;
        start = end + 1;
    }
    return true;
}

// A symbolic link's target, resolved from the folder holding the link, must stay in
// the staging folder.
bool link_stays_inside(std::string_view entry, std::string_view target) {
    if (target.empty() || target.front() == '/') return false;
    fs::path resolved = fs::path(std::string(entry)).parent_path() / std::string(target);
    int depth = 0;
    for (const auto& part : resolved.lexically_normal()) {
        if (part == "..") {
            if (--depth < 0) return false;
        } else if (part != "." && !part.empty()) {
            ++depth;
        }
    }
    return true;
}

bool is_within(const fs::path& path, const fs::path& root) {
    auto [left, right] = std::mismatch(root.begin(), root.end(), path.begin(), path.end());
    return left == root.end();
}

// Each link was checked alone, but a target can pass through another link ("up" -> "..",
// then "out" -> "up/.."). Once everything is unpacked every link is resolved for real,
// through the links it meets, and must still lead into the staging folder.
tl::expected<void, std::string> links_resolve_inside(const fs::path& staging) {
    std::error_code error;
    const fs::path root = fs::canonical(staging, error);
    if (error) return Failure("the staging folder cannot be resolved: " + error.message());
    for (fs::recursive_directory_iterator it(root, error), end; !error && it != end; it.increment(error)) {
        std::error_code unreadable;
        if (!it->is_symlink(unreadable)) continue;
        const fs::path target = fs::read_symlink(it->path(), unreadable);
        const fs::path resolved =
            unreadable ? fs::path() : fs::weakly_canonical(it->path().parent_path() / target, unreadable);
        if (unreadable || !is_within(resolved, root)) {
            return Failure("the package holds a link out of its folder: " +
                           it->path().lexically_relative(root).string());
        }
    }
    if (error) return Failure("the unpacked package cannot be listed: " + error.message());
    return {};
}

class Staging {
public:
    explicit Staging(fs::path path) : path_(std::move(path)) {}
    Staging(const Staging&) = delete;
    Staging& operator=(const Staging&) = delete;
    ~Staging() {
        if (!path_.empty()) remove_version(path_);
    }
    const fs::path& path() const { return path_; }
    // The folder now belongs to the caller.
    fs::path keep() { return std::exchange(path_, fs::path()); }

private:
    fs::path path_;
};

tl::expected<void, std::string> extract(int archive_fd, const fs::path& into) {
    std::unique_ptr<archive, ReadDeleter> reader(archive_read_new());
    std::unique_ptr<archive, WriteDeleter> writer(archive_write_disk_new());
    if (!reader || !writer) return Failure("the archive reader could not start");
    archive_read_support_filter_gzip(reader.get());
    archive_read_support_format_tar(reader.get());
    // Names are checked below and then made absolute under the staging folder, so the
    // absolute-path guard cannot be used; the other two stay as a second line.
    archive_write_disk_set_options(writer.get(), ARCHIVE_EXTRACT_SECURE_NODOTDOT | ARCHIVE_EXTRACT_SECURE_SYMLINKS |
                                                     ARCHIVE_EXTRACT_PERM | ARCHIVE_EXTRACT_TIME |
                                                     ARCHIVE_EXTRACT_NO_OVERWRITE);
    if (lseek(archive_fd, 0, SEEK_SET) != 0) return Failure(errno_text("rewinding the package failed"));
    if (archive_read_open_fd(reader.get(), archive_fd, 1 << 16) != ARCHIVE_OK) {
        return Failure(std::string("the package is not a gzip tar: ") + archive_error_string(reader.get()));
    }
    archive_entry* entry = nullptr;
    std::size_t entries = 0;
    while (true) {
        int status = archive_read_next_header(reader.get(), &entry);
        if (status == ARCHIVE_EOF) break;
        if (status != ARCHIVE_OK) {
            return Failure(std::string("the package could not be read: ") + archive_error_string(reader.get()));
        }
        const char* raw_name = archive_entry_pathname(entry);
        std::string name = raw_name != nullptr ? raw_name : "";
        while (name.rfind("./", 0) == 0) name.erase(0, 2);
        if (name.empty() || name == ".") continue;
        if (!stays_inside(name)) return Failure("the package holds an entry outside its folder: " + name);
        const auto type = archive_entry_filetype(entry);
        if (type == AE_IFLNK) {
            const char* target = archive_entry_symlink(entry);
            if (target == nullptr || !link_stays_inside(name, target)) {
                return Failure("the package holds a link out of its folder: " + name);
            }
        } else if (type != AE_IFREG && type != AE_IFDIR) {
            return Failure("the package holds an entry that is not a file, folder or link: " + name);
        }
        if (archive_entry_hardlink(entry) != nullptr) {
            return Failure("the package holds a hard link: " + name);
        }
        // A package must not hand out privileges or let other users change the program.
        if (type != AE_IFLNK) archive_entry_set_perm(entry, archive_entry_perm(entry) & kSaneModeBits);
        archive_entry_set_pathname(entry, (into / name).c_str());
        if (archive_write_header(writer.get(), entry) != ARCHIVE_OK) {
            return Failure("unpacking " + name + " failed: " + write_error(writer.get()));
        }
        if (type == AE_IFREG) {
            const void* block = nullptr;
            size_t size = 0;
            la_int64_t offset = 0;
            while ((status = archive_read_data_block(reader.get(), &block, &size, &offset)) == ARCHIVE_OK) {
                if (archive_write_data_block(writer.get(), block, size, offset) != ARCHIVE_OK) {
                    return Failure("unpacking " + name + " failed: " + write_error(writer.get()));
                }
            }
            if (status != ARCHIVE_EOF) {
                return Failure(std::string("the package could not be read: ") + archive_error_string(reader.get()));
            }
        }
        if (archive_write_finish_entry(writer.get()) != ARCHIVE_OK) {
            return Failure("unpacking " + name + " failed: " + write_error(writer.get()));
        }
        ++entries;
    }
    // Before closing, which gives folders their final permissions: a closed one could
    // not be looked into.
    if (auto linked = links_resolve_inside(into); !linked) return linked;
    if (archive_write_close(writer.get()) != ARCHIVE_OK) {
        return Failure(std::string("unpacking failed: ") + write_error(writer.get()));
    }
    if (entries == 0) return Failure("the package is empty");
    return {};
}

}  // namespace

tl::expected<void, std::string> check_replaceable(const fs::path& installation) {
    struct stat info {};
    if (lstat(installation.c_str(), &info) != 0) return Failure(errno_text("the installation folder is missing"));
    if (!S_ISDIR(info.st_mode)) return Failure("the installation is not a folder");
    if (access(installation.c_str(), W_OK | X_OK) != 0 ||
        access(installation.parent_path().c_str(), W_OK | X_OK) != 0) {
        return Failure("the installation folder " + installation.string() + " cannot be written");
    }
    return {};
}

UpdatePlaces UpdatePlaces::beside(const fs::path& installation) {
    const fs::path parent = installation.parent_path();
    const std::string name = "." + installation.filename().string();
    return {parent / (name + ".update-package"), parent / (name + ".update"), parent / (name + ".previous"),
            parent / (name + ".update-lock")};
}

tl::expected<UpdateLock, UpdateLock::Refusal> UpdateLock::try_take(const fs::path& installation) {
    const fs::path path = UpdatePlaces::beside(installation).lock;
    // The file is removed by whoever held it last; a lock on a file no longer at the name locks
    // nothing, so take it again on the one there.
    for (int attempt = 0; attempt < 8; ++attempt) {
        framework::UniqueFd fd(::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (fd.get() < 0) return tl::unexpected(Refusal::Unavailable);
        if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) return tl::unexpected(Refusal::Busy);
        struct stat held {};
        struct stat there {};
        if (::fstat(fd.get(), &held) == 0 && ::lstat(path.c_str(), &there) == 0 && held.st_dev == there.st_dev &&
            held.st_ino == there.st_ino) {
            return UpdateLock(path, fd.release());
        }
    }
    return tl::unexpected(Refusal::Busy);
}

UpdateLock::~UpdateLock() {
    // Removed while still held, so the file a new holder locks is never the one removed.
    if (fd_.get() >= 0) ::unlink(path_.c_str());
}

namespace {

// Removes what `folder` holds as one listing of it shows, then the folder. A FUSE driver (exFAT's,
// NTFS's) does not remove a file that is in use but renames it (.fuse_hidden…, in the same folder)
// until its last user closes it, as the previous version's program is while the program that
// installed the update runs from it: a removal that lists again until the folder is empty meets
// it under a new name at every turn and never ends. Such a file, and so its folders, stay; it goes
// with its last user, and the next start's clean-up of leftovers removes the folders.
void remove_listed(const fs::path& folder) {
    // A package may make its folders read-only (or closed), which would stop an ordinary user's
    // removal part way.
    ::chmod(folder.c_str(), 0700);
    std::vector<fs::path> folders;
    std::vector<fs::path> others;
    std::error_code error;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        std::error_code unreadable;
        (fs::is_directory(it->symlink_status(unreadable)) ? folders : others).push_back(it->path());
    }
    std::error_code ignored;
    for (const auto& other : others) fs::remove(other, ignored);
    for (const auto& inner : folders) remove_listed(inner);
    fs::remove(folder, ignored);
}

}  // namespace

void remove_version(const fs::path& path) {
    std::error_code ignored;
    if (fs::is_directory(fs::symlink_status(path, ignored))) remove_listed(path);
}

void remove_leftovers(const fs::path& installation) {
    const auto places = UpdatePlaces::beside(installation);
    const auto leftovers = {places.package, places.staging, places.aside};
    std::error_code ignored;
    const auto there = [&ignored](const fs::path& place) { return fs::exists(fs::symlink_status(place, ignored)); };
    // The lock file alone is left by an update that ended before it had put anything there.
    if (std::none_of(leftovers.begin(), leftovers.end(), there) && !there(places.lock)) return;
    // What an update under way keeps there (the previous version among it) is still needed.
    auto lock = UpdateLock::try_take(installation);
    if (!lock) return;
    for (const auto& place : leftovers) {
        const auto status = fs::symlink_status(place, ignored);
        if (fs::is_directory(status)) {
            remove_version(place);
        } else if (fs::exists(status)) {
            fs::remove(place, ignored);
        }
    }
}

namespace {

// Flushes what was written to the file system holding `folder`: every unpacked file and
// folder, with the modes given them last, is on disk before the swap makes it the program.
tl::expected<void, std::string> write_out(const fs::path& folder) {
    framework::UniqueFd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.get() < 0 || ::syncfs(fd.get()) != 0) return Failure(errno_text("writing the new version to disk failed"));
    return {};
}

// Makes a rename in `folder` itself durable. A failure here cannot be undone and the swap
// has happened, so it only costs durability.
void sync_folder(const fs::path& folder) {
    framework::UniqueFd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.get() >= 0) (void)::fsync(fd.get());
}

bool exchange(const fs::path& a, const fs::path& b) {
    return renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE) == 0;
}

bool cannot_exchange() { return errno == EINVAL || errno == ENOSYS; }

}  // namespace

tl::expected<Installed, std::string> install_archive(int archive_fd, const fs::path& installation,
                                                     const fs::path& program) {
    if (auto writable = check_replaceable(installation); !writable) return tl::unexpected(writable.error());
    // Extraction refuses to pass through links, so stage under the resolved folder.
    std::error_code error;
    const fs::path parent = fs::canonical(installation.parent_path(), error);
    if (error) return Failure("the folder holding the installation cannot be resolved: " + error.message());
    const fs::path target = parent / installation.filename();
    const auto places = UpdatePlaces::beside(target);
    // Whatever an earlier attempt left there is not a version anyone runs.
    remove_version(places.staging);
    if (::mkdir(places.staging.c_str(), 0755) != 0) return Failure(errno_text("making the staging folder failed"));
    Staging staging{places.staging};

    if (auto unpacked = extract(archive_fd, staging.path()); !unpacked) return tl::unexpected(unpacked.error());
    struct stat info {};
    const fs::path new_program = staging.path() / program;
    if (lstat(new_program.c_str(), &info) != 0 || !S_ISREG(info.st_mode) || (info.st_mode & S_IXUSR) == 0) {
        return Failure("the package holds no program at " + program.string());
    }
    if (auto written = write_out(staging.path()); !written) return tl::unexpected(written.error());

    // One atomic exchange: at every moment one complete installation is in place. The
    // previous one ends up at the staging name and waits there.
    if (exchange(staging.path(), target)) {
        sync_folder(parent);
        return Installed{target, staging.keep()};
    }
    if (!cannot_exchange()) return Failure(errno_text("swapping in the new version failed"));

    // A file system without the exchange: move the old one aside, put the new one in,
    // and put the old one back if that fails.
    remove_version(places.aside);
    if (rename(target.c_str(), places.aside.c_str()) != 0) return Failure(errno_text("moving the old version failed"));
    if (rename(staging.path().c_str(), target.c_str()) != 0) {
        std::string why = errno_text("moving in the new version failed");
        rename(places.aside.c_str(), target.c_str());
        return Failure(why);
    }
    staging.keep();
    sync_folder(parent);
    return Installed{target, places.aside};
}

tl::expected<void, std::string> roll_back(const Installed& installed) {
    const fs::path parent = installed.installation.parent_path();
    if (exchange(installed.previous, installed.installation)) {
        sync_folder(parent);
        remove_version(installed.previous);
        return {};
    }
    if (!cannot_exchange()) return Failure(errno_text("putting the previous version back failed"));
    // The staging name is free again once its folder became the installation.
    const fs::path failed = UpdatePlaces::beside(installed.installation).staging;
    remove_version(failed);
    if (rename(installed.installation.c_str(), failed.c_str()) != 0) {
        return Failure(errno_text("moving the failed version away failed"));
    }
    if (rename(installed.previous.c_str(), installed.installation.c_str()) != 0) {
        std::string why = errno_text("putting the previous version back failed");
        rename(failed.c_str(), installed.installation.c_str());
        return Failure(why);
    }
    sync_folder(parent);
    remove_version(failed);
    return {};
}

void discard_previous(const Installed& installed) {
    remove_version(installed.previous);
    sync_folder(installed.installation.parent_path());
}

}  // namespace quorvane_lib::framework::updater
