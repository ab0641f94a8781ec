#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "maintenance/duplicate_records.hpp"

namespace quorvane_lib::jobs {

enum class JobKind : std::uint8_t { Scan = 0, RepairExtensions = 1, FindDuplicates = 2, MoveDuplicates = 3 };

// "Scan", "RepairExtensions", ...: thread names and log lines.
std::string_view upper_camel_name(JobKind kind);
// "scan", "repairExtensions", ...: the JSON form.
std::string_view wire_name(JobKind kind);

// The result of a finished job, one alternative per kind plus Failed.
struct ScanOutcome {
    std::uint64_t added = 0;
    std::uint64_t updated = 0;
    std::uint64_t removed = 0;
    bool cancelled = false;
    friend bool operator==(const ScanOutcome&, const ScanOutcome&) = default;
};
struct RepairExtensionsOutcome {
    std::uint64_t renamed = 0;
    std::uint64_t failed = 0;
    bool cancelled = false;
    friend bool operator==(const RepairExtensionsOutcome&, const RepairExtensionsOutcome&) = default;
};
struct FindDuplicatesOutcome {
    std::vector<maintenance::duplicates::DuplicateGroup> groups;
    bool cancelled = false;
    friend bool operator==(const FindDuplicatesOutcome&, const FindDuplicatesOutcome&) = default;
};
struct MoveDuplicatesOutcome {
    std::uint64_t moved = 0;
    std::uint64_t failed = 0;
    bool cancelled = false;
    friend bool operator==(const MoveDuplicatesOutcome&, const MoveDuplicatesOutcome&) = default;
};
struct FailedOutcome {
    JobKind job = JobKind::Scan;
    std::string message;
    friend bool operator==(const FailedOutcome&, const FailedOutcome&) = default;
};

using JobOutcome =
    std::variant<ScanOutcome, RepairExtensionsOutcome, FindDuplicatesOutcome, MoveDuplicatesOutcome, FailedOutcome>;

// The running job as the page sees it (the cancel flag stays inside the registry).
struct RunningJob {
    JobKind kind = JobKind::Scan;
    std::uint64_t processed = 0;
    std::optional<std::uint64_t> total;
    std::optional<std::string> current;
    friend bool operator==(const RunningJob&, const RunningJob&) = default;
};

// The snapshot carried by "jobs-changed" and answered by "jobs_snapshot".
struct JobsStatus {
    std::optional<RunningJob> running;
    std::optional<JobOutcome> last;
    friend bool operator==(const JobsStatus&, const JobsStatus&) = default;
};

// Compact JSON, keys in the documented order, absent values as null.
nlohmann::ordered_json to_json(const JobOutcome& outcome);
nlohmann::ordered_json to_json(const RunningJob& running);
nlohmann::ordered_json to_json(const JobsStatus& status);

// JSON text; text that is not UTF-8 (a path) has its bad bytes replaced rather than failing.
std::string to_json_text(const JobOutcome& outcome);
// The JobsStatus text around an outcome written before ("null" for none): the same bytes
// as to_json(status), without writing a large outcome again for every snapshot.
std::string status_json_text(const std::optional<RunningJob>& running, std::string_view last_json);

}  // namespace quorvane_lib::jobs
