#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "error/result.hpp"
#include "framework/app.hpp"
#include "jobs/registry.hpp"
#include "library/scan.hpp"

namespace quorvane_lib::library::scan_job {

// Starts the Scan job over every watched folder; while another job runs it is queued.
Result<void> start_scan(const framework::AppHandle& app);

// The Scan job's body: every watched folder in path order.
Result<jobs::JobOutcome> run_scan_job(jobs::JobContext& context);

// One folder's link to the job: progress counts on across folders, and "library-changed"
// leaves at most once a second per folder while batches are saved.
class JobObserver final : public scan::ScanObserver {
public:
    JobObserver(jobs::JobContext& context, std::string label, std::uint64_t base);

    void on_file(std::uint64_t count) override;
    void on_batch_saved() override;
    bool cancelled() override;

    std::uint64_t last_count() const { return last_count_; }

private:
    jobs::JobContext& context_;
    std::string label_;
    std::uint64_t base_;
    std::uint64_t last_count_ = 0;
    std::optional<std::chrono::steady_clock::time_point> last_notice_;
};

}  // namespace quorvane_lib::library::scan_job
