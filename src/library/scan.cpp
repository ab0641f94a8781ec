#include "library/scan.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <limits>
#include <memory>
#include <unordered_set>

#include "db/transaction.hpp"
#include "framework/unique_fd.hpp"
#include "logging/log.hpp"
#include "parallel/work_pool.hpp"
#include "text/utf8.hpp"

namespace quorvane_lib::library::scan {

namespace {

constexpr std::string_view kTarget = "quorvane_lib::library::scan";
constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();

constexpr std::string_view kUpsert =
    "INSERT INTO media (folder_id, path, kind, width, height, duration_ms, size, modified_at)\n"
    "SELECT ?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8\n"
    "WHERE EXISTS (SELECT 1 FROM folders WHERE id = ?1)\n"
    "ON CONFLICT (path) DO UPDATE SET\n"
    "folder_id = excluded.folder_id,\n"
    "kind = excluded.kind,\n"
    "width = excluded.width,\n"
    "height = excluded.height,\n"
    "duration_ms = excluded.duration_ms,\n"
    "size = excluded.size,\n"
    "modified_at = excluded.modified_at";

// Milliseconds since 1970, saturating; a time before 1970 gives 0.
std::int64_t modified_millis(const struct stat& info) {
    const auto seconds = static_cast<std::int64_t>(info.st_mtim.tv_sec);
    if (seconds < 0) return 0;
    const auto fraction = static_cast<std::int64_t>(info.st_mtim.tv_nsec) / 1'000'000;
    if (seconds > (kMax - fraction) / 1000) return kMax;
    return seconds * 1000 + fraction;
}

std::string join_path(const std::string& dir, const std::string& name) {
    std::string path;
    path.reserve(dir.size() + 1 + name.size());
    path += dir;
    if (path.empty() || path.back() != '/') path += '/';
    path += name;
    return path;
}

bool is_listable_directory(const std::string& root) {
    struct stat info {};
    if (::stat(root.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return false;
    DIR* dir = ::opendir(root.c_str());
    if (dir == nullptr) return false;
    ::closedir(dir);
    return true;
}

// Whether a directory that could not be listed is no longer there. Only then have its
// files vanished; one that could not be read for a moment (no permission, an I/O error, a
// network share still waking up) says nothing about them.
bool directory_gone(const std::string& dir) {
    struct stat info {};
    if (::lstat(dir.c_str(), &info) != 0) return errno == ENOENT || errno == ENOTDIR;
    return !S_ISDIR(info.st_mode);  // replaced by a file or a link, which the walk would not enter
}

// Whether a path lies below one of the directories.
bool below_any(const std::string& path, const std::vector<std::string>& dirs) {
    for (const auto& dir : dirs) {
        const bool slash = !dir.empty() && dir.back() == '/';
        if (path.size() > dir.size() && path.starts_with(dir) && (slash || path[dir.size()] == '/')) return true;
    }
    return false;
}

// The format a new or changed file is catalogued under: what its first bytes name, else
// what its extension promises. None when the bytes clearly name a format we do not show:
// a HEIC photo named .mp4 would otherwise be a video that never plays.
std::optional<probe::MediaFormat> catalogue_format(const std::string& path, probe::MediaFormat by_extension) {
    const probe::Sniffed sniffed = probe::sniff_file(path);
    if (sniffed.other_format) return std::nullopt;
    return sniffed.format.value_or(by_extension);
}

// A directory opened for looking up its entries; falls back to whole paths when it
// cannot be opened.
class DirFd {
public:
    explicit DirFd(const std::string& dir) : fd_(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {}
    // Follows links, as the metadata of a catalogued file is that of its target.
    bool stat(const std::string& name, const std::string& path, struct stat& info) const {
        return fd_.get() >= 0 ? ::fstatat(fd_.get(), name.c_str(), &info, 0) == 0 : ::stat(path.c_str(), &info) == 0;
    }

private:
    framework::UniqueFd fd_;
};

}  // namespace

bool list_directory(const std::string& dir, std::vector<DirEntry>& entries, std::string& error) {
    entries.clear();
    DIR* handle = ::opendir(dir.c_str());
    if (handle == nullptr) {
        error = std::strerror(errno);
        return false;
    }
    while (true) {
        errno = 0;
        const dirent* entry = ::readdir(handle);
        if (entry == nullptr) break;  // the end, or an entry that cannot be read: either way stop
        const std::string_view name = entry->d_name;
        if (name == "." || name == "..") continue;
        DirEntry out{std::string(name), DirEntry::Type::Other};
        unsigned char type = entry->d_type;
        if (type == DT_UNKNOWN) {
            // Some file systems do not fill in the type; ask without following links.
            struct stat info {};
            if (::fstatat(::dirfd(handle), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0) continue;
            type = S_ISDIR(info.st_mode) ? DT_DIR : S_ISREG(info.st_mode) ? DT_REG : DT_UNKNOWN;
        }
        if (type == DT_DIR) out.type = DirEntry::Type::Directory;
        if (type == DT_REG) out.type = DirEntry::Type::Regular;
        entries.push_back(std::move(out));
    }
    ::closedir(handle);
    return true;
}

Result<std::unordered_map<std::string, Known>> load_known(db::Db& db, std::int64_t folder_id) {
    return db.read([&](db::Connection& connection) -> Result<std::unordered_map<std::string, Known>> {
        auto statement = connection.prepare("SELECT path, size, modified_at FROM media WHERE folder_id = ?1");
        if (!statement) return fail(statement.error());
        if (auto bound = statement->bind_int(1, folder_id); !bound) return fail(bound.error());
        std::unordered_map<std::string, Known> known;
        while (true) {
            auto stepped = statement->step();
            if (!stepped) return fail(stepped.error());
            if (!*stepped) return known;
            auto path = statement->column_text(0);
            if (!path) return fail(path.error());
            auto size = statement->column_int(1);
            if (!size) return fail(size.error());
            auto modified_at = statement->column_int(2);
            if (!modified_at) return fail(modified_at.error());
            known.emplace(std::move(*path), Known{*size, *modified_at});
        }
    });
}

Result<void> save_batch(db::Db& db, std::int64_t folder_id, const std::vector<Scanned>& batch) {
    return db.write([&](db::Connection& connection) -> Result<void> {
        return db::transaction(connection, [&](db::Connection& writer) -> Result<void> {
            auto statement = writer.prepare(kUpsert);
            if (!statement) return fail(statement.error());
            for (const auto& file : batch) {
                statement->reset();
                std::optional<std::int64_t> duration;
                if (file.probe && file.probe->duration_ms && *file.probe->duration_ms <= static_cast<std::uint64_t>(kMax))
                    duration = static_cast<std::int64_t>(*file.probe->duration_ms);
                const Result<void> bound[] = {
                    statement->bind_int(1, folder_id),
                    statement->bind_text(2, file.path),
                    statement->bind_text(3, wire_name(file.format.kind())),
                    statement->bind_int(4, file.probe ? file.probe->width : 0),
                    statement->bind_int(5, file.probe ? file.probe->height : 0),
                    statement->bind_optional_int(6, duration),
                    statement->bind_int(7, file.size),
                    statement->bind_int(8, file.modified_at),
                };
                for (const auto& each : bound)
                    if (!each) return fail(each.error());
                if (auto ran = statement->run(); !ran) return fail(ran.error());
            }
            return {};
        });
    });
}

Result<void> delete_paths(db::Db& db, const std::vector<std::string>& paths) {
    return db.write([&](db::Connection& connection) -> Result<void> {
        return db::transaction(connection, [&](db::Connection& writer) -> Result<void> {
            auto statement = writer.prepare("DELETE FROM media WHERE path = ?1");
            if (!statement) return fail(statement.error());
            for (const auto& path : paths) {
                statement->reset();
                if (auto bound = statement->bind_text(1, path); !bound) return fail(bound.error());
                if (auto ran = statement->run(); !ran) return fail(ran.error());
            }
            return {};
        });
    });
}

namespace {

using KnownMap = std::unordered_map<std::string, Known>;

// Files of one directory handed to one thread at a time: large enough that handing them
// over costs little beside their stats, small enough that a large directory spreads out.
constexpr std::size_t kFilesPerChunk = 64;

// A regular file the walk took by its extension, as the scan's threads found it.
struct Examined {
    const Known* stored = nullptr;   // the row stored for the path; none for a new file
    std::optional<Scanned> scanned;  // new and changed files: what is to be saved
};

// Reads a taken file's metadata and, when it is new or changed, its format and headers.
// None when the file is skipped: it is then not counted, and a stored row for it vanishes.
// Runs on any of the scan's threads; reads nothing but the file and `known`.
std::optional<Examined> examine(const DirFd& dir, const std::string& name, std::string path, probe::MediaFormat by_extension,
                                const KnownMap& known) {
    struct stat info {};
    if (!dir.stat(name, path, info)) return std::nullopt;  // gone meanwhile: its row is removed
    const std::int64_t size = info.st_size < 0 ? 0 : static_cast<std::int64_t>(info.st_size);
    const std::int64_t modified_at = modified_millis(info);

    Examined file;
    if (const auto stored = known.find(path); stored != known.end()) {
        file.stored = &stored->second;
        // Unchanged: neither opened nor saved again.
        if (stored->second.size == size && stored->second.modified_at == modified_at) return file;
    }
    const auto format = catalogue_format(path, by_extension);
    // Not a file we show after all: left out, so a row it had counts as vanished.
    if (!format) return std::nullopt;
    auto probed = probe::probe_file(path, *format);
    file.scanned = Scanned{std::move(probed), std::move(path), size, modified_at, *format};
    return file;
}

// One directory of the walk. Its listing, and then its files in chunks, are done by the
// scan's threads ahead of the walk, which takes the results in its own order; everything
// here is written by those pieces before their tickets complete and read only after.
struct Directory {
    struct Chunk {
        parallel::WorkPool::Ticket ticket;
        std::vector<Examined> files;  // in listing order
    };

    explicit Directory(std::string p) : path(std::move(p)) {}

    std::string path;
    parallel::WorkPool::Ticket listed;
    bool listable = false;
    std::string list_error;
    std::vector<std::string> unnamed_subfolders;  // subfolders whose names are not text
    std::vector<std::unique_ptr<Directory>> subfolders;
    std::vector<std::unique_ptr<Chunk>> chunks;
};

// The walk's work on the scan's threads: listing a directory hands in its subfolders'
// listings and then its files' chunks, so that the chunks, which the walk needs first, are
// taken first.
class WalkAhead {
public:
    WalkAhead(unsigned threads, const ListDirectory& lister, const KnownMap& known)
        : lister_(lister), known_(known), pool_(threads) {}

    void list(Directory& dir) {
        dir.listed = pool_.submit([this, &dir] { list_now(dir); });
    }
    void wait(const parallel::WorkPool::Ticket& ticket) { pool_.wait(ticket); }

private:
    struct Taken {
        std::string name;
        probe::MediaFormat by_extension;
    };

    void list_now(Directory& dir) {
        std::vector<DirEntry> entries;
        dir.listable = lister_(dir.path, entries, dir.list_error);
        if (!dir.listable) return;
        std::vector<Taken> taken;
        for (auto& entry : entries) {
            if (!entry.name.empty() && entry.name.front() == '.') continue;
            if (entry.type == DirEntry::Type::Directory) {
                // Nothing below a name that is not text could be stored as a usable path.
                if (!text::utf8::is_valid(entry.name)) {
                    dir.unnamed_subfolders.push_back(text::utf8::lossy(join_path(dir.path, entry.name)));
                } else {
                    dir.subfolders.push_back(std::make_unique<Directory>(join_path(dir.path, entry.name)));
                }
                continue;
            }
            if (entry.type != DirEntry::Type::Regular) continue;
            const auto by_extension = probe::format_from_name(entry.name);
            // The root is valid text (it was stored as such) and so is every directory taken
            // below it, so a valid name makes a valid path.
            if (!by_extension || !text::utf8::is_valid(entry.name)) continue;
            taken.push_back({std::move(entry.name), *by_extension});
        }
        for (auto& sub : dir.subfolders) list(*sub);
        if (taken.empty()) return;
        // Files are looked up relative to their directory: the kernel then resolves one
        // name instead of the whole path, which is most of the cost of an unchanged file.
        auto dir_fd = std::make_shared<const DirFd>(dir.path);
        const std::size_t count = (taken.size() + kFilesPerChunk - 1) / kFilesPerChunk;
        dir.chunks.resize(count);
        for (auto& chunk : dir.chunks) chunk = std::make_unique<Directory::Chunk>();
        auto files = std::make_shared<const std::vector<Taken>>(std::move(taken));
        // Handed in last first: the newest piece is taken first.
        for (std::size_t c = count; c-- > 0;) {
            Directory::Chunk& chunk = *dir.chunks[c];
            chunk.ticket = pool_.submit([this, &dir, &chunk, dir_fd, files, c] {
                const std::size_t end = std::min(files->size(), (c + 1) * kFilesPerChunk);
                for (std::size_t i = c * kFilesPerChunk; i < end; ++i) {
                    const Taken& file = (*files)[i];
                    auto examined = examine(*dir_fd, file.name, join_path(dir.path, file.name), file.by_extension, known_);
                    if (examined) chunk.files.push_back(std::move(*examined));
                }
            });
        }
    }

    const ListDirectory& lister_;
    const KnownMap& known_;
    parallel::WorkPool pool_;  // last: stops its pieces before anything they use goes
};

}  // namespace

Result<ScanCounts> scan_folder(db::Db& db, std::int64_t folder_id, const std::string& root, ScanObserver& observer,
                               const ListDirectory& lister, unsigned threads) {
    // An unmounted or unreadable root must not look like a folder whose files all vanished.
    if (!is_listable_directory(root)) {
        logging::warn(kTarget, "素材目录 {} 当前无法访问，跳过扫描", root);
        return ScanCounts{};
    }
    auto known = load_known(db, folder_id);
    if (!known) return fail(known.error());

    ScanCounts counts;
    std::uint64_t taken = 0;
    std::vector<Scanned> batch;
    batch.reserve(kBatchSize);
    // The stored rows met on this walk. New files need no entry: only stored rows can vanish.
    std::unordered_set<const Known*> seen;
    seen.reserve(known->size());
    // Directories that exist but could not be listed: the rows below them stay.
    std::vector<std::string> unlisted;

    const auto flush = [&]() -> Result<void> {
        if (auto saved = save_batch(db, folder_id, batch); !saved) return saved;
        batch.clear();
        observer.on_batch_saved();
        return {};
    };

    // The tree outlives the pool, whose pieces write into it until the pool has stopped.
    Directory tree(root);
    {
        WalkAhead ahead(threads, lister, *known);
        ahead.list(tree);
        // Depth first, in the order of a single-threaded walk: subfolders of one directory
        // are visited in the reverse of their listing order.
        std::vector<Directory*> stack{&tree};
        while (!stack.empty()) {
            Directory& dir = *stack.back();
            stack.pop_back();
            if (observer.cancelled()) break;
            ahead.wait(dir.listed);
            if (!dir.listable) {
                logging::warn(kTarget, "无法读取文件夹 {}：{}", dir.path, dir.list_error);
                if (!directory_gone(dir.path)) unlisted.push_back(dir.path);
                continue;
            }
            for (const auto& name : dir.unnamed_subfolders)
                logging::warn(kTarget, "跳过名称不是有效 UTF-8 的文件夹 {}", name);
            for (auto& chunk : dir.chunks) {
                ahead.wait(chunk->ticket);
                for (auto& file : chunk->files) {
                    if (!file.stored) {
                        ++counts.added;
                    } else {
                        seen.insert(file.stored);
                        ++(file.scanned ? counts.updated : counts.unchanged);
                    }
                    observer.on_file(++taken);
                    if (!file.scanned) continue;
                    batch.push_back(std::move(*file.scanned));
                    if (batch.size() >= kBatchSize) {
                        if (auto saved = flush(); !saved) return fail(saved.error());
                    }
                }
                chunk.reset();  // its results are taken; a large walk keeps only what lies ahead
            }
            for (auto& sub : dir.subfolders) stack.push_back(sub.get());
        }
    }

    if (!batch.empty()) {
        if (auto saved = flush(); !saved) return fail(saved.error());
    }
    // A stopped walk may not have reached every file, so nothing counts as vanished.
    if (observer.cancelled()) return counts;

    std::vector<std::string> vanished;
    for (const auto& [path, stored] : *known)
        if (!seen.contains(&stored) && !below_any(path, unlisted)) vanished.push_back(path);
    if (!vanished.empty()) {
        if (auto deleted = delete_paths(db, vanished); !deleted) return fail(deleted.error());
        observer.on_batch_saved();
        counts.removed = vanished.size();
    }
    return counts;
}

}  // namespace quorvane_lib::library::scan
