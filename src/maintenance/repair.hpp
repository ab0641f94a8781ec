#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "db/db.hpp"
#include "error/result.hpp"
#include "jobs/status.hpp"
#include "library/probe/format.hpp"
#include "maintenance/job_progress.hpp"

namespace quorvane_lib::maintenance::repair {

struct Row {
    std::int64_t id = 0;
    std::string path;
};

// Every catalogue row, in id order.
Result<std::vector<Row>> load_rows(db::Db& db);
Result<void> update_row(db::Db& db, std::int64_t id, const std::string& path, library::MediaKind kind);

// The format a file really has when its extension names another one; none when the
// extension is right, or the contents name no format. Matroska and WebM count as one,
// and so do MP4 and QuickTime.
std::optional<library::probe::MediaFormat> mismatched_format(const std::filesystem::path& path);

namespace detail {

enum class Step { LeftAlone, Renamed, Failed };

// Renames one file under its real format's extension in its own folder and updates its row.
Result<Step> repair_one(db::Db& db, const Row& row);

}  // namespace detail

// The RepairExtensions job.
template <JobProgress P>
Result<jobs::RepairExtensionsOutcome> fix_extensions(db::Db& db, P& progress) {
    auto rows = load_rows(db);
    if (!rows) return tl::unexpected(std::move(rows.error()));
    jobs::RepairExtensionsOutcome outcome;
    const std::uint64_t count = rows->size();
    for (std::uint64_t i = 0; i < count; ++i) {
        if (progress.cancelled()) {
            outcome.cancelled = true;
            break;
        }
        const Row& row = (*rows)[i];
        progress.report(i + 1, count, row.path);
        auto step = detail::repair_one(db, row);
        if (!step) return tl::unexpected(std::move(step.error()));
        if (*step == detail::Step::Renamed) ++outcome.renamed;
        if (*step == detail::Step::Failed) ++outcome.failed;
    }
    return outcome;
}

}  // namespace quorvane_lib::maintenance::repair
