#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// Stands in for a job's context: records every report and is cancelled after a given
// number of them.
struct FakeProgress {
    struct Report {
        std::uint64_t processed;
        std::optional<std::uint64_t> total;
        std::optional<std::string> current;
        friend bool operator==(const Report&, const Report&) = default;
    };

    std::vector<Report> reports;
    std::optional<std::size_t> cancel_after;

    void report(std::uint64_t processed, std::optional<std::uint64_t> total, std::optional<std::string> current) {
        reports.push_back({processed, total, std::move(current)});
    }
    bool cancelled() const { return cancel_after && reports.size() >= *cancel_after; }
};
