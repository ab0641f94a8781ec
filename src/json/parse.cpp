/*
 * Parses JSON text, refusing both a syntax failure and any object that repeats a member name; only
 * the first repeated key is reported.
 */
#include "json/parse.hpp"

#include "framework/arguments.hpp"

namespace quorvane_lib::json {

Read<nlohmann::json> parse(std::string_view text) {
    auto parsed = framework::parse_noting_duplicates(text);
    if (!parsed) return read_failure(std::move(parsed.error()));
    if (!parsed->duplicates.empty()) return read_failure(framework::duplicate_member_text(parsed->duplicates.front().key));
    return std::move(parsed->value);
}

}  // namespace quorvane_lib::json
