/*
 * Turns job kinds, running progress and outcomes into the JSON the page reads. Each kind has an
 * upper-camel name, used in logs and thread names, and a lower-camel wire name. Each outcome type
 * is written by one OutcomeWriter overload under a leading "kind" tag. status_json_text splices a
 * ready-made outcome text next to freshly written progress, so the outcome need not be written
 * again for each snapshot.
 */
#include "jobs/status.hpp"

namespace quorvane_lib::jobs {

namespace {

using nlohmann::ordered_json;

struct KindNames {
    std::string_view upper_camel;
    std::string_view wire;
};

// Rows are indexed by the JobKind's numeric value, so their order must follow the enum's.
constexpr KindNames kKindNames[] = {
    {"Scan", "scan"},
    {"RepairExtensions", "repairExtensions"},
    {"FindDuplicates", "findDuplicates"},
    {"MoveDuplicates", "moveDuplicates"},
};

// The modulo keeps any value inside the four rows: a value of 5 would pick row 1.
const KindNames& names_of(JobKind kind) { return kKindNames[static_cast<std::size_t>(kind) % std::size(kKindNames)]; }

// ordered_json keeps insertion order, so "kind" is always the first key of each outcome object.
ordered_json tagged(std::string_view kind) {
    ordered_json out = ordered_json::object();
    out["kind"] = kind;
    return out;
}

struct OutcomeWriter {
    ordered_json operator()(const ScanOutcome& o) const {
        auto out = tagged("scan");
        out["added"] = o.added;
        out["updated"] = o.updated;
        out["removed"] = o.removed;
        out["cancelled"] = o.cancelled;
        return out;
    }
    ordered_json operator()(const RepairExtensionsOutcome& o) const {
        auto out = tagged("repairExtensions");
        out["renamed"] = o.renamed;
        out["failed"] = o.failed;
        out["cancelled"] = o.cancelled;
        return out;
    }
    ordered_json operator()(const FindDuplicatesOutcome& o) const {
        auto out = tagged("findDuplicates");
        out["groups"] = ordered_json::array();
        for (const auto& group : o.groups) out["groups"].push_back(maintenance::duplicates::to_json(group));
        out["cancelled"] = o.cancelled;
        return out;
    }
    ordered_json operator()(const MoveDuplicatesOutcome& o) const {
        auto out = tagged("moveDuplicates");
        out["moved"] = o.moved;
        out["failed"] = o.failed;
        out["cancelled"] = o.cancelled;
        return out;
    }
    ordered_json operator()(const FailedOutcome& o) const {
        // The failed tag takes the place of the kind, and the failed job's wire name goes under
        // "job".
        auto out = tagged("failed");
        out["job"] = wire_name(o.job);
        out["message"] = o.message;
        return out;
    }
};

}  // namespace

std::string_view upper_camel_name(JobKind kind) { return names_of(kind).upper_camel; }
std::string_view wire_name(JobKind kind) { return names_of(kind).wire; }

ordered_json to_json(const JobOutcome& outcome) { return std::visit(OutcomeWriter{}, outcome); }

ordered_json to_json(const RunningJob& running) {
    ordered_json out = ordered_json::object();
    out["kind"] = wire_name(running.kind);
    out["processed"] = running.processed;
    // An unknown total or a missing current item is written as null rather than omitted.
    out["total"] = running.total ? ordered_json(*running.total) : ordered_json(nullptr);
    out["current"] = running.current ? ordered_json(*running.current) : ordered_json(nullptr);
    return out;
}

ordered_json to_json(const JobsStatus& status) {
    ordered_json out = ordered_json::object();
    out["running"] = status.running ? to_json(*status.running) : ordered_json(nullptr);
    out["last"] = status.last ? to_json(*status.last) : ordered_json(nullptr);
    return out;
}

std::string to_json_text(const JobOutcome& outcome) {
    // Compact output; invalid UTF-8 in any string is replaced instead of making dump throw.
    return to_json(outcome).dump(-1, ' ', false, ordered_json::error_handler_t::replace);
}

std::string status_json_text(const std::optional<RunningJob>& running, std::string_view last_json) {
    const std::string running_json =
        running ? to_json(*running).dump(-1, ' ', false, ordered_json::error_handler_t::replace) : "null";
    std::string text;
    // The 20 spare bytes cover the fixed text: 11 for {"running":, 8 for ,"last": and 1 for the
    // closing brace.
    text.reserve(running_json.size() + last_json.size() + 20);
    text += R"({"running":)";
    text += running_json;
    text += R"(,"last":)";
    text += last_json;
    text += '}';
    return text;
}

}  // namespace quorvane_lib::jobs
