/*
 * Runs the Scan job: it reads the watched folders, scans each one with scan_folder through its own
 * JobObserver, and adds their counts into one total for the log and the job outcome. A shared base
 * offset lets progress keep counting across folders.
 */
#include "library/scan_job.hpp"

#include "db/db.hpp"
#include "library/folders.hpp"
#include "library/notice.hpp"
#include "logging/log.hpp"

namespace quorvane_lib::library::scan_job {

namespace {
constexpr std::string_view kTarget = "quorvane_lib::library::scan_job";
}

Result<void> start_scan(const framework::AppHandle& app) {
    return app.state<jobs::Jobs>().start(app, jobs::JobKind::Scan, run_scan_job);
}

JobObserver::JobObserver(jobs::JobContext& context, std::string label, std::uint64_t base)
    : context_(context), label_(std::move(label)), base_(base) {}

void JobObserver::on_file(std::uint64_t count) {
    last_count_ = count;
    // Progress is the base plus this folder's count. For example, if the first folder took 40
    // files, the second folder's third file reports 43.
    context_.report(base_ + count, std::nullopt, label_);
}

void JobObserver::on_batch_saved() {
    const auto now = context_.now();
    // The first saved batch always notifies. Later batches notify only if at least a second has
    // passed since the last notice.
    if (last_notice_ && now - *last_notice_ < std::chrono::seconds(1)) return;
    last_notice_ = now;
    notify_changed(context_.app());
}

bool JobObserver::cancelled() { return context_.cancelled(); }

Result<jobs::JobOutcome> run_scan_job(jobs::JobContext& context) {
    db::Db& db = context.app().state<db::Db>();
    auto stored = db.read([](db::Connection& connection) { return folders::list_paths(connection); });
    if (!stored) return fail(stored.error());

    const auto start = std::chrono::steady_clock::now();
    scan::ScanCounts totals;
    std::uint64_t base = 0;
    for (const auto& folder : *stored) {
        // Cancellation is checked before each folder. A cancelled run still reaches the final
        // notice and the log.
        if (context.cancelled()) break;
        JobObserver observer(context, folder.path, base);
        auto counts = scan::scan_folder(db, folder.id, folder.path, observer);
        // One failing folder ends the job before the final notice and log, and the counts from
        // earlier folders are not returned.
        if (!counts) return fail(counts.error());
        totals.added += counts->added;
        totals.updated += counts->updated;
        totals.removed += counts->removed;
        totals.unchanged += counts->unchanged;
        base += observer.last_count();
    }
    // Unthrottled, so batches skipped by the one-second throttle still lead to a notice.
    notify_changed(context.app());

    const bool cancelled = context.cancelled();
    const auto elapsed =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
    logging::info(kTarget, "扫描{}：新增 {}，更新 {}，移除 {}，未变 {}，用时 {} ms", cancelled ? "已取消" : "完成",
                  totals.added, totals.updated, totals.removed, totals.unchanged, elapsed);
    // The unchanged count is only logged; the outcome does not carry it.
    return jobs::ScanOutcome{totals.added, totals.updated, totals.removed, cancelled};
}

}  // namespace quorvane_lib::library::scan_job
