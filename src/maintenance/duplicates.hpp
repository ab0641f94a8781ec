#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include <tl/expected.hpp>

#include "db/db.hpp"
#include "error/result.hpp"
#include "jobs/status.hpp"
#include "maintenance/content_classes.hpp"
#include "maintenance/duplicate_records.hpp"
#include "maintenance/file_stamp.hpp"
#include "maintenance/job_progress.hpp"

namespace quorvane_lib::maintenance::duplicates {

// Files above this size are never read: a search over large videos would take far too long.
inline constexpr std::int64_t kMaxSize = 104'857'600;

// The catalogued files that share their size with another row, 0 < size <= kMaxSize,
// ordered by size, then id.
Result<std::vector<DuplicateFile>> load_candidates(db::Db& db);

struct ContentHash {
    std::uint64_t value = 0;  // SipHash-1-3 under the zero key over the whole file
    FileStamp stamp;          // the file as it was opened for hashing
};

// Only regular files are read (FileError::NotRegular otherwise); a named pipe where a
// file was is found without waiting on it.
tl::expected<ContentHash, std::error_code> content_hash(const std::filesystem::path& path);

// Whether the two files hold the same bytes (both regular files, as content_hash). Once
// `cancelled` answers true it stops between blocks with std::errc::operation_canceled.
tl::expected<bool, std::error_code> same_contents(const std::filesystem::path& a, const std::filesystem::path& b,
                                                  const Cancelled& cancelled = {});

// For each class of at least two identical files: the oldest (then the shortest path,
// then the lowest id) is kept and the others, in that order, are its duplicates.
std::vector<DuplicateGroup> confirmed_groups(std::vector<std::vector<DuplicateFile>> classes);

namespace detail {

// Files of one size, each with the stamp the search saw when it opened it, split into
// classes of identical contents and made into groups (incomplete once cancelled).
std::vector<DuplicateGroup> groups_of_bucket(const std::vector<DuplicateFile>& bucket,
                                             const Cancelled& cancelled = {});

// What one size group gave: its groups, and for each of its files the error that kept it
// from being read (none for files that were read, or passed over as a second path).
struct SizeGroupResult {
    std::vector<DuplicateGroup> groups;
    std::vector<std::optional<std::error_code>> unreadable;
};

// Searches the size groups of the candidates on a few threads (bounded by the cores and by
// the open files each search holds), ahead of the job, which takes the results in order.
// Every search asks `cancelled` between files and between blocks and stops once it is true,
// leaving its result incomplete.
class GroupSearch {
public:
    GroupSearch(const std::vector<DuplicateFile>& candidates, Cancelled cancelled);
    GroupSearch(const GroupSearch&) = delete;
    GroupSearch& operator=(const GroupSearch&) = delete;
    // Work not yet started is dropped; work under way ends with the search's next question,
    // which answers true when the job was cancelled.
    ~GroupSearch();

    // The size groups as [begin, end) ranges of candidate indexes, in candidate order.
    const std::vector<std::pair<std::size_t, std::size_t>>& ranges() const { return ranges_; }
    // The result of ranges()[group]; waits for it.
    SizeGroupResult& take(std::size_t group);

private:
    struct Shared;
    std::vector<std::pair<std::size_t, std::size_t>> ranges_;
    std::unique_ptr<Shared> shared_;
};

// The Debug line of a file the search could not read.
void note_unreadable(const DuplicateFile& file, const std::error_code& error);

void sort_by_keep_path(std::vector<DuplicateGroup>& groups);

// Removes the catalogue row of a moved file.
Result<void> forget_row(db::Db& db, std::int64_t id);

// Moves one duplicate into the target folder under a free name, provided it and the file
// kept in its place are still as the search saw them; false (logged at Warn) when it was
// not moved.
bool move_one(const DuplicateFile& file, const DuplicateFile& keep, const std::filesystem::path& target);

// Clears the target of what an earlier, killed move left there.
void prepare_target(const std::filesystem::path& target);

}  // namespace detail

// The duplicate search over a given candidate list (ordered by size, then id).
template <JobProgress P>
jobs::FindDuplicatesOutcome find_among(const std::vector<DuplicateFile>& candidates, P& progress) {
    const std::uint64_t total = candidates.size();
    std::uint64_t processed = 0;
    std::vector<DuplicateGroup> groups;
    // The searches ask from their own threads: a job's cancel flag is one atomic boolean.
    detail::GroupSearch search(candidates, [&progress] { return progress.cancelled(); });
    for (std::size_t g = 0; g < search.ranges().size(); ++g) {
        const auto [begin, end] = search.ranges()[g];
        detail::SizeGroupResult* result = nullptr;
        for (std::size_t i = begin; i < end; ++i) {
            // Groups already complete are handed back as found, unsorted.
            if (progress.cancelled()) return {std::move(groups), true};
            progress.report(++processed, total, candidates[i].path);
            if (!result) {
                result = &search.take(g);
                // A search that stopped for the cancel left its group incomplete; the flag, once
                // set, stays set.
                if (progress.cancelled()) return {std::move(groups), true};
            }
            if (const auto& error = result->unreadable[i - begin]) detail::note_unreadable(candidates[i], *error);
        }
        for (auto& group : result->groups) groups.push_back(std::move(group));
    }
    detail::sort_by_keep_path(groups);
    return {std::move(groups), false};
}

// The FindDuplicates job: changes nothing, its groups travel in the outcome.
template <JobProgress P>
Result<jobs::FindDuplicatesOutcome> find(db::Db& db, P& progress) {
    auto candidates = load_candidates(db);
    if (!candidates) return tl::unexpected(std::move(candidates.error()));
    return find_among(*candidates, progress);
}

// The MoveDuplicates job: every duplicate of every group, in order, goes into target under
// a free name and loses its catalogue row; kept files are never touched.
template <JobProgress P>
Result<jobs::MoveDuplicatesOutcome> move_all(db::Db& db, const std::vector<DuplicateGroup>& groups,
                                            const std::filesystem::path& target, P& progress) {
    std::vector<std::pair<const DuplicateFile*, const DuplicateFile*>> files;  // duplicate, its kept file
    for (const auto& group : groups) {
        for (const auto& file : group.duplicates) files.emplace_back(&file, &group.keep);
    }
    jobs::MoveDuplicatesOutcome outcome;
    const std::uint64_t count = files.size();
    if (count > 0) detail::prepare_target(target);
    for (std::uint64_t i = 0; i < count; ++i) {
        if (progress.cancelled()) {
            outcome.cancelled = true;
            break;
        }
        const DuplicateFile& file = *files[i].first;
        progress.report(i + 1, count, file.path);
        if (!detail::move_one(file, *files[i].second, target)) {
            ++outcome.failed;
            continue;
        }
        // The file has moved; a failure here ends the job and leaves its row behind.
        if (auto forgotten = detail::forget_row(db, file.id); !forgotten) {
            return tl::unexpected(std::move(forgotten.error()));
        }
        ++outcome.moved;
    }
    return outcome;
}

}  // namespace quorvane_lib::maintenance::duplicates
