#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// Stands in for a job's context: records every report and is cancelled after a given
// number of them, or once the job has asked a given number of times whether it is. A job
// may ask from any of its threads, as it may ask a real context.
struct FakeProgress {
    struct Report {
        std::uint64_t processed;
        std::optional<std::uint64_t> total;
        std::optional<std::string> current;
        friend bool operator==(const Report&, const Report&) = default;
    };

    std::vector<Report> reports;  // on the job's own thread
    std::optional<std::size_t> cancel_after;
    std::optional<std::size_t> cancel_after_asking;

    void report(std::uint64_t processed, std::optional<std::uint64_t> total, std::optional<std::string> current) {
        reports.push_back({processed, total, std::move(current)});
        ++reported_;
    }
    bool cancelled() const {
        const std::size_t asked_before = asked_++;
        return (cancel_after && reported_ >= *cancel_after) ||
               (cancel_after_asking && asked_before >= *cancel_after_asking);
    }

private:
    std::atomic<std::size_t> reported_{0};
    mutable std::atomic<std::size_t> asked_{0};
};
