#include "maintenance/relocate.hpp"

#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <memory>
#include <optional>

#include <fmt/format.h>

#include "maintenance/file_errors.hpp"
#include "maintenance/file_stamp.hpp"
#include "maintenance/regular_file.hpp"
#include "text/utf8.hpp"

namespace quorvane_lib::maintenance::relocate {

namespace fs = std::filesystem;

namespace {

// The last component as the system's path rules see it: trailing slashes and "." are
// ignored; "..", "." alone and a root have none.
std::optional<std::string_view> file_name_of(std::string_view path) {
    for (;;) {
        while (!path.empty() && path.back() == '/') path.remove_suffix(1);
        if (path.empty()) return std::nullopt;
        const auto slash = path.rfind('/');
        const std::string_view last = slash == std::string_view::npos ? path : path.substr(slash + 1);
        if (last == ".") {
            if (slash == std::string_view::npos) return std::nullopt;
            path = path.substr(0, slash);
            continue;
        }
        if (last == "..") return std::nullopt;
        return last;
    }
}

class RealFileSystem final : public FileSystem {};

class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    ~FileDescriptor() { reset(); }
    int get() const { return fd_; }
    // Closes now and answers close's own error, which can be a delayed write error.
    int close_checked() {
        const int fd = fd_;
        fd_ = -1;
        return ::close(fd) == 0 ? 0 : errno;
    }
    void reset() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }

private:
    int fd_;
};

std::error_code from_errno(int value) { return {value, std::generic_category()}; }

constexpr std::string_view kTemporaryPrefix = ".quorvane-move-";
constexpr std::string_view kTemporaryTemplate = "XXXXXX";

// Whether a name is one mkostemp made from our template: the prefix, then exactly six
// letters or digits.
bool is_temporary_name(std::string_view name) {
    if (!name.starts_with(kTemporaryPrefix) || name.size() != kTemporaryPrefix.size() + kTemporaryTemplate.size()) {
        return false;
    }
    return std::all_of(name.begin() + static_cast<std::ptrdiff_t>(kTemporaryPrefix.size()), name.end(),
                       [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; });
}

// A file system that keeps no permission bits or times of its own (vfat, exfat) refuses
// to change them; the copy is then as good as that file system allows.
bool refused_by_file_system(int rc) { return rc == EPERM || rc == ENOTSUP; }

int write_all(FileSystem& files, int fd, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t written = files.write(fd, data, size);
        if (written < 0) {
            if (written == -EINTR) continue;
            return static_cast<int>(-written);
        }
        if (written == 0) return EIO;
        data += written;
        size -= static_cast<std::size_t>(written);
    }
    return 0;
}

int copy_contents(FileSystem& files, int in, int out) {
    constexpr std::size_t kChunk = 1 << 20;
    const auto buffer = std::make_unique<char[]>(kChunk);
    for (;;) {
        const ssize_t got = ::read(in, buffer.get(), kChunk);
        if (got < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        if (got == 0) return 0;
        if (const int rc = write_all(files, out, buffer.get(), static_cast<std::size_t>(got)); rc != 0) return rc;
    }
}

int sync_folder(FileSystem& files, const fs::path& folder) {
    FileDescriptor dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.get() < 0) return errno;
    return files.fsync(dir.get());
}

// The copy's permission bits and times are the source's (as a move keeps them), as far as
// the target file system keeps them.
int copy_attributes(FileSystem& files, int out, const struct stat& st) {
    int rc = files.set_mode(out, st.st_mode & 07777);
    if (rc != 0 && !refused_by_file_system(rc)) return rc;
    const struct timespec times[2] = {st.st_atim, st.st_mtim};
    rc = files.set_times(out, times);
    if (rc != 0 && !refused_by_file_system(rc)) return rc;
    return 0;
}

// Whether the name still leads to the very file that was copied, and that file is as it
// was when the copy began: an editor that saved in place or replaced the file meanwhile
// made the copy an older version.
bool unchanged_since(const RegularFile& in, const fs::path& from) {
    const auto now = in.stamp_now();
    const auto named = stamp_at(from);
    return now && named && *now == in.stamp() && *named == in.stamp();
}

// The copy for a move across file systems. The destination name appears only once the
// complete, flushed copy exists, and the source goes only after that.
std::error_code copy_then_remove(const fs::path& from, const fs::path& to, FileSystem& files) {
    // Opening follows a symbolic link; its target would be copied and the link removed, so
    // it is refused first (a swap after this check fails the final comparison).
    struct stat named {};
    if (::lstat(from.c_str(), &named) != 0) return from_errno(errno);
    if (!S_ISREG(named.st_mode)) return FileError::NotRegular;
    auto in = RegularFile::open(from);
    if (!in) return in.error();

    fs::path folder = to.parent_path();
    if (folder.empty()) folder = ".";
    // Hidden, so a scan that runs meanwhile never catalogues a half-written copy.
    std::string temp = (folder / fmt::format("{}{}", kTemporaryPrefix, kTemporaryTemplate)).native();
    FileDescriptor out(::mkostemp(temp.data(), O_CLOEXEC));
    if (out.get() < 0) return from_errno(errno);

    int rc = copy_contents(files, in->fd(), out.get());
    if (rc == 0) rc = copy_attributes(files, out.get(), in->status());
    if (rc == 0) rc = files.fsync(out.get());
    if (rc == 0) rc = out.close_checked();
    if (rc == 0) rc = files.rename_noreplace(temp.c_str(), to.c_str());
    if (rc != 0) {
        out.reset();
        ::unlink(temp.c_str());
        return from_errno(rc);
    }
    // The new name must be on disk before the only other copy goes.
    if (rc = sync_folder(files, folder); rc != 0) return from_errno(rc);
    // Checked as late as possible, just before the removal: a changed source stays, and so
    // does the copy, which holds the version the user had before.
    if (!unchanged_since(*in, from)) return FileError::ChangedDuringCopy;
    return from_errno(files.unlink(from.c_str()));
}

}  // namespace

int FileSystem::rename_noreplace(const char* from, const char* to) {
    if (::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0) return 0;
    const int rc = errno;
    if (rc != EINVAL && rc != ENOSYS && rc != ENOTSUP) return rc;
    // File systems without the flag: a hard link refuses an existing name too.
    if (::link(from, to) == 0) {
        if (::unlink(from) == 0) return 0;
        const int unlinked = errno;
        ::unlink(to);
        return unlinked;
    }
    const int linked = errno;
    if (linked != EPERM && linked != ENOTSUP && linked != EMLINK) return linked;
    // No hard links either: a check then a rename is the best such a file system allows.
    struct stat st {};
    if (::lstat(to, &st) == 0) return EEXIST;
    return ::rename(from, to) == 0 ? 0 : errno;
}

ssize_t FileSystem::write(int fd, const void* data, std::size_t size) {
    const ssize_t written = ::write(fd, data, size);
    return written < 0 ? -errno : written;
}

int FileSystem::set_mode(int fd, mode_t mode) { return ::fchmod(fd, mode) == 0 ? 0 : errno; }

int FileSystem::set_times(int fd, const struct timespec times[2]) {
    return ::futimens(fd, times) == 0 ? 0 : errno;
}

int FileSystem::fsync(int fd) { return ::fsync(fd) == 0 ? 0 : errno; }

int FileSystem::unlink(const char* path) { return ::unlink(path) == 0 ? 0 : errno; }

FileSystem& real_file_system() {
    static RealFileSystem real;
    return real;
}

NameParts split_name(const fs::path& path) {
    const auto name = file_name_of(path.native());
    if (!name) return {"file", ""};
    const auto dot = name->rfind('.');
    if (dot == std::string_view::npos || dot == 0) return {text::utf8::lossy(*name), ""};
    return {text::utf8::lossy(name->substr(0, dot)), text::utf8::lossy(name->substr(dot + 1))};
}

fs::path unique_destination(const fs::path& folder, std::string_view stem, std::string_view extension) {
    const std::string tail = extension.empty() ? std::string() : fmt::format(".{}", extension);
    for (std::uint64_t n = 0;; ++n) {
        const std::string suffix = n == 0 ? std::string() : fmt::format(" ({})", n);
        fs::path candidate = folder / fmt::format("{}{}{}", stem, suffix, tail);
        // lstat: a symbolic link takes its name whatever it points to, even nothing.
        struct stat st {};
        if (::lstat(candidate.c_str(), &st) != 0) return candidate;
    }
}

std::error_code move_file(const fs::path& from, const fs::path& to, FileSystem& files) {
    const int rc = files.rename_noreplace(from.c_str(), to.c_str());
    if (rc != EXDEV) return from_errno(rc);
    return copy_then_remove(from, to, files);
}

tl::expected<fs::path, std::error_code> move_to_free_name(const fs::path& from, const fs::path& folder,
                                                          std::string_view stem, std::string_view extension,
                                                          FileSystem& files) {
    fs::path previous;
    for (;;) {
        fs::path destination = unique_destination(folder, stem, extension);
        // A name that exists but whose metadata cannot be read looks free every time.
        if (destination == previous) return tl::unexpected(std::make_error_code(std::errc::file_exists));
        const std::error_code error = move_file(from, destination, files);
        if (!error) return destination;
        if (error != std::errc::file_exists) return tl::unexpected(error);
        previous = std::move(destination);
    }
}

std::size_t remove_stale_temporaries(const fs::path& folder) {
    std::size_t removed = 0;
    std::error_code error;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        const std::string name = it->path().filename().native();
        if (!is_temporary_name(name)) continue;
        // Only a regular file of our own: a link or folder of that name is someone else's.
        struct stat st {};
        if (::lstat(it->path().c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) continue;
        if (::unlink(it->path().c_str()) == 0) ++removed;
    }
    return removed;
}

}  // namespace quorvane_lib::maintenance::relocate
