#include "json/parse.hpp"

#include <optional>
#include <set>
#include <string>
#include <vector>

namespace quorvane_lib::json {

Read<nlohmann::json> parse(std::string_view text) {
    // The parser forgets the earlier of two equal keys, so duplicates are caught while
    // it runs: one set of seen keys per object that is still open.
    std::vector<std::set<std::string, std::less<>>> open_objects;
    std::optional<std::string> duplicate;
    const auto watch = [&](int, nlohmann::json::parse_event_t event, nlohmann::json& parsed) {
        using Event = nlohmann::json::parse_event_t;
        if (event == Event::object_start) {
            open_objects.emplace_back();
        } else if (event == Event::object_end) {
            if (!open_objects.empty()) open_objects.pop_back();
        } else if (event == Event::key && !open_objects.empty() && !duplicate) {
            auto key = parsed.get<std::string>();
            if (!open_objects.back().insert(key).second) duplicate = std::move(key);
        }
        return true;
    };
    try {
        auto value = nlohmann::json::parse(text.begin(), text.end(), watch);
        if (duplicate) return read_failure(fmt::format("duplicate field `{}`", *duplicate));
        return value;
    } catch (const nlohmann::json::exception& error) {
        return read_failure(error.what());
    }
}

}  // namespace quorvane_lib::json
