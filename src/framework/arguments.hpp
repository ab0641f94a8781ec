#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>
#include <tl/expected.hpp>

namespace quorvane_lib::framework {

// JSON text parsed with every member that an object names twice noted: the parser keeps
// only the later value, so the sender's intent is unclear wherever one occurs.
struct NotedJson {
    struct Duplicate {
        std::string member;  // the outermost object's member it lies in (the repeated one itself at that level)
        std::string key;     // the key named twice
    };
    nlohmann::json value;
    std::vector<Duplicate> duplicates;  // in the order met
};
// Fails with the parser's own explanation when the text is not JSON.
tl::expected<NotedJson, std::string> parse_noting_duplicates(std::string_view text);
// "duplicate field `key`".
std::string duplicate_member_text(std::string_view key);

// A page call's argument object, parsed once by the gate. A member named twice inside one
// argument (or the argument named twice) makes only that argument undecodable, so the
// command reports it in the order it reads its arguments, like any other decoding failure.
struct Arguments {
    nlohmann::json values = nlohmann::json::object();             // always an object
    std::map<std::string, std::string, std::less<>> undecodable;  // argument -> why
};
// Fails with the parser's own explanation, or "expected a JSON object" for JSON of another kind.
tl::expected<Arguments, std::string> parse_arguments(std::string_view text);

}  // namespace quorvane_lib::framework
