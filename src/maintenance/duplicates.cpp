#include "maintenance/duplicates.hpp"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <set>

#include "logging/log.hpp"
#include "maintenance/content_classes.hpp"
#include "maintenance/file_errors.hpp"
#include "maintenance/regular_file.hpp"
#include "maintenance/relocate.hpp"
#include "maintenance/siphash13.hpp"
#include "parallel/work_pool.hpp"

namespace quorvane_lib::maintenance::duplicates {

namespace {

namespace fs = std::filesystem;

constexpr std::string_view kTarget = "quorvane_lib::maintenance::duplicates";
constexpr std::size_t kBlock = 65'536;

constexpr std::string_view kCandidates =
    "SELECT id, path, size, modified_at FROM media\n"
    "WHERE size > 0 AND size <= ?1\n"
    "AND size IN (SELECT size FROM media GROUP BY size HAVING COUNT(*) > 1)\n"
    "ORDER BY size, id";

// Exactly size bytes: a file that ends first is an error.
std::error_code read_exactly(RegularFile& file, char* into, std::size_t size) {
    auto got = file.read_full(into, size);
    if (!got) return got.error();
    return *got == size ? std::error_code() : std::make_error_code(std::errc::io_error);
}

}  // namespace

Result<std::vector<DuplicateFile>> load_candidates(db::Db& db) {
    return db.read([](db::Connection& connection) -> Result<std::vector<DuplicateFile>> {
        auto statement = connection.prepare(kCandidates);
        if (!statement) return tl::unexpected(std::move(statement.error()));
        if (auto bound = statement->bind_int(1, kMaxSize); !bound) return tl::unexpected(std::move(bound.error()));
        std::vector<DuplicateFile> files;
        for (;;) {
            auto row = statement->step();
            if (!row) return tl::unexpected(std::move(row.error()));
            if (!*row) return files;
            auto id = statement->column_int(0);
            auto path = statement->column_text(1);
            auto size = statement->column_int(2);
            auto modified_at = statement->column_int(3);
            if (!id) return tl::unexpected(std::move(id.error()));
            if (!path) return tl::unexpected(std::move(path.error()));
            if (!size) return tl::unexpected(std::move(size.error()));
            if (!modified_at) return tl::unexpected(std::move(modified_at.error()));
            files.push_back(DuplicateFile{std::move(*path), *id, *size < 0 ? 0 : static_cast<std::uint64_t>(*size),
                                          *modified_at});
        }
    });
}

tl::expected<ContentHash, std::error_code> content_hash(const fs::path& path) {
    auto file = RegularFile::open(path);
    if (!file) return tl::unexpected(file.error());
    std::array<char, kBlock> buffer;
    SipHash13 hash;
    for (;;) {
        auto got = file->read_some(buffer.data(), buffer.size());
        if (!got) return tl::unexpected(got.error());
        if (*got == 0) break;
        hash.update(std::as_bytes(std::span(buffer.data(), *got)));
    }
    return ContentHash{hash.finish(), file->stamp()};
}

tl::expected<bool, std::error_code> same_contents(const fs::path& a, const fs::path& b, const Cancelled& cancelled) {
    auto first = RegularFile::open(a);
    if (!first) return tl::unexpected(first.error());
    auto second = RegularFile::open(b);
    if (!second) return tl::unexpected(second.error());
    std::array<char, kBlock> left;
    std::array<char, kBlock> right;
    for (;;) {
        if (cancelled && cancelled()) return tl::unexpected(std::make_error_code(std::errc::operation_canceled));
        auto got = first->read_some(left.data(), left.size());
        if (!got) return tl::unexpected(got.error());
        if (*got == 0) {
            auto rest = second->read_some(right.data(), 1);
            if (!rest) return tl::unexpected(rest.error());
            return *rest == 0;
        }
        if (auto error = read_exactly(*second, right.data(), *got)) return tl::unexpected(error);
        if (std::memcmp(left.data(), right.data(), *got) != 0) return false;
    }
}

std::vector<DuplicateGroup> confirmed_groups(std::vector<std::vector<DuplicateFile>> classes) {
    std::vector<DuplicateGroup> groups;
    for (auto& files : classes) {
        if (files.size() < 2) continue;
        std::stable_sort(files.begin(), files.end(), [](const DuplicateFile& x, const DuplicateFile& y) {
            if (x.modified_at != y.modified_at) return x.modified_at < y.modified_at;
            if (x.path.size() != y.path.size()) return x.path.size() < y.path.size();
            return x.id < y.id;
        });
        DuplicateGroup group{std::move(files.front()), {}};
        std::move(files.begin() + 1, files.end(), std::back_inserter(group.duplicates));
        groups.push_back(std::move(group));
    }
    return groups;
}

namespace detail {

namespace {

// The files of one size group: each opened once to learn which file its path leads to
// (a second path to a file already met is passed over: moving "one copy" could take the
// other with it), then split into classes of identical contents, which reads each file
// at most once more and only as far as it still matches another.
// Incomplete once `cancelled` answers true.
SizeGroupResult search_size_group(const std::vector<DuplicateFile>& candidates, std::size_t begin, std::size_t end,
                                  const Cancelled& cancelled) {
    SizeGroupResult result;
    result.unreadable.resize(end - begin);
    std::vector<DuplicateFile> members;
    std::set<std::pair<dev_t, ino_t>> seen;
    for (std::size_t i = begin; i < end; ++i) {
        if (cancelled && cancelled()) return result;
        auto file = RegularFile::open(candidates[i].path);
        if (!file) {
            result.unreadable[i - begin] = file.error();
            continue;
        }
        const FileStamp stamp = file->stamp();
        if (!seen.emplace(stamp.device, stamp.inode).second) continue;
        members.push_back(candidates[i]);
        members.back().seen = stamp;
    }
    if (members.size() >= 2) result.groups = groups_of_bucket(members, cancelled);
    return result;
}

// How many size groups may be searched at once: one per core, and together holding no more
// than half of the files this process may open, as each search may hold a pass open.
unsigned search_threads() {
    std::size_t files = 1024;
    if (struct rlimit limit {}; ::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
        files = static_cast<std::size_t>(limit.rlim_cur);
    const std::size_t by_files = std::max<std::size_t>(1, files / 2 / (kFilesPerPass + 2));
    return static_cast<unsigned>(std::min<std::size_t>(parallel::core_count(), by_files));
}

}  // namespace

struct GroupSearch::Shared {
    Cancelled cancelled;
    std::vector<SizeGroupResult> results;
    std::vector<parallel::WorkPool::Ticket> tickets;
    parallel::WorkPool pool{search_threads()};  // last: stops its pieces before the results go
};

GroupSearch::GroupSearch(const std::vector<DuplicateFile>& candidates, Cancelled cancelled)
    : shared_(std::make_unique<Shared>()) {
    shared_->cancelled = std::move(cancelled);
    for (std::size_t begin = 0; begin < candidates.size();) {
        std::size_t end = begin;
        while (end < candidates.size() && candidates[end].size == candidates[begin].size) ++end;
        ranges_.emplace_back(begin, end);
        begin = end;
    }
    shared_->results.resize(ranges_.size());
    shared_->tickets.resize(ranges_.size());
    // Handed in last first: the pool takes the newest first, so the groups start in order.
    for (std::size_t g = ranges_.size(); g-- > 0;) {
        shared_->tickets[g] = shared_->pool.submit(
            [&candidates, range = ranges_[g], &result = shared_->results[g], &cancelled = shared_->cancelled] {
                result = search_size_group(candidates, range.first, range.second, cancelled);
            });
    }
}

GroupSearch::~GroupSearch() = default;

SizeGroupResult& GroupSearch::take(std::size_t group) {
    shared_->pool.wait(shared_->tickets[group]);
    return shared_->results[group];
}

void note_unreadable(const DuplicateFile& file, const std::error_code& error) {
    logging::debug(kTarget, "跳过无法读取的文件 {}：{}", file.path, error.message());
}

std::vector<DuplicateGroup> groups_of_bucket(const std::vector<DuplicateFile>& bucket, const Cancelled& cancelled) {
    return confirmed_groups(content_classes(bucket, cancelled));
}

void sort_by_keep_path(std::vector<DuplicateGroup>& groups) {
    // std::string compares bytes as unsigned values, shorter prefix first.
    std::stable_sort(groups.begin(), groups.end(),
                     [](const DuplicateGroup& x, const DuplicateGroup& y) { return x.keep.path < y.keep.path; });
}

Result<void> forget_row(db::Db& db, std::int64_t id) {
    return db.write([id](db::Connection& connection) -> Result<void> {
        auto statement = connection.prepare("DELETE FROM media WHERE id = ?1");
        if (!statement) return tl::unexpected(std::move(statement.error()));
        if (auto bound = statement->bind_int(1, id); !bound) return bound;
        return statement->run();
    });
}

// Whether the file at path is still the one the search compared, with its contents unchanged
// as far as its metadata tells.
std::error_code check_as_searched(const DuplicateFile& file, FileError changed) {
    if (!file.seen) return changed;
    const auto now = stamp_at(file.path);
    if (!now) return now.error();
    return now->same_contents(*file.seen) ? std::error_code() : make_error_code(changed);
}

bool move_one(const DuplicateFile& file, const DuplicateFile& keep, const fs::path& target) {
    // Checked immediately before the move: a copy edited since the search is no longer a
    // duplicate, and a kept file gone or changed may have been the last copy of the old one.
    std::error_code error = check_as_searched(file, FileError::ChangedSinceSearch);
    if (!error && check_as_searched(keep, FileError::KeptFileChanged)) error = FileError::KeptFileChanged;
    if (!error) {
        const auto parts = relocate::split_name(file.path);
        const auto moved = relocate::move_to_free_name(file.path, target, parts.stem, parts.extension);
        if (moved) return true;
        error = moved.error();
    }
    logging::warn(kTarget, "移动重复文件 {} 失败：{}", file.path, error.message());
    return false;
}

void prepare_target(const fs::path& target) { relocate::remove_stale_temporaries(target); }

}  // namespace detail

}  // namespace quorvane_lib::maintenance::duplicates
