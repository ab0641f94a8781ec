/*
 * Parses JSON while noting keys repeated within one object; parse_arguments then marks the
 * top-level members holding such a repeat as undecodable. The parser callback keeps a stack of
 * seen-key sets, one per open object, and remembers the latest top-level key so that every
 * duplicate is credited to its outermost member.
 */
#include "framework/arguments.hpp"

#include <set>

#include <fmt/format.h>

namespace quorvane_lib::framework {

tl::expected<NotedJson, std::string> parse_noting_duplicates(std::string_view text) {
    NotedJson parsed;
    // One set of seen keys per object still open.
    std::vector<std::set<std::string, std::less<>>> open_objects;
    std::string top_member;
    const auto watch = [&](int, nlohmann::json::parse_event_t event, nlohmann::json& value) {
        using Event = nlohmann::json::parse_event_t;
        if (event == Event::object_start) {
            open_objects.emplace_back();
        } else if (event == Event::object_end) {
            if (!open_objects.empty()) open_objects.pop_back();
        } else if (event == Event::key && !open_objects.empty()) {
            auto key = value.get<std::string>();
            // At depth 1 the key is an argument name, so {"a":{"x":1,"x":2}} records (a, x) and
            // {"a":1,"a":2} records (a, a).
            if (open_objects.size() == 1) top_member = key;
            if (!open_objects.back().insert(key).second) parsed.duplicates.push_back({top_member, std::move(key)});
        }
        // Returning true keeps every value, so the parsed result equals a plain parse, with the
        // later value winning.
        return true;
    };
    try {
        parsed.value = nlohmann::json::parse(text.begin(), text.end(), watch);
    } catch (const nlohmann::json::exception& error) {
        return tl::unexpected(std::string(error.what()));
    }
    return parsed;
}

std::string duplicate_member_text(std::string_view key) { return fmt::format("duplicate field `{}`", key); }

tl::expected<Arguments, std::string> parse_arguments(std::string_view text) {
    auto parsed = parse_noting_duplicates(text);
    if (!parsed) return tl::unexpected(std::move(parsed.error()));
    // Valid JSON of another kind, such as an array or a number, is refused whole.
    if (!parsed->value.is_object()) return tl::unexpected(std::string("expected a JSON object"));
    Arguments arguments;
    arguments.values = std::move(parsed->value);
    for (const auto& duplicate : parsed->duplicates)
        arguments.undecodable.try_emplace(duplicate.member, duplicate_member_text(duplicate.key));
    return arguments;
}

}  // namespace quorvane_lib::framework
