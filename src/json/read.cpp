/*
 * Turns a JSON value into the short type-and-value phrase used in read failures, and reads
 * booleans and strings, failing with that phrase rather than converting.
 */
#include "json/read.hpp"

namespace quorvane_lib::json {

std::string describe(const nlohmann::json& value) {
    using nlohmann::json;
    switch (value.type()) {
        case json::value_t::null: return "null";
        case json::value_t::boolean: return fmt::format("boolean `{}`", value.get<bool>());
        case json::value_t::number_integer: return fmt::format("integer `{}`", value.get<std::int64_t>());
        // Integers above the signed 64-bit range arrive as number_unsigned, so each integer kind
        // prints its own exact value under the same word "integer".
        case json::value_t::number_unsigned: return fmt::format("integer `{}`", value.get<std::uint64_t>());
        case json::value_t::number_float: return fmt::format("floating point `{}`", value.dump());
        case json::value_t::string:
            // The dump quotes and escapes the string, and replace substitutes invalid UTF-8 bytes
            // instead of throwing, so describing a bad string never fails.
            return fmt::format("string {}", value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
        case json::value_t::array: return "sequence";
        case json::value_t::object: return "map";
        default: return "value";
    }
}

std::string invalid_type(const nlohmann::json& value, std::string_view expected) {
    return fmt::format("invalid type: {}, expected {}", describe(value), expected);
}

Read<bool> read_bool(const nlohmann::json& value) {
    if (!value.is_boolean()) return read_failure(invalid_type(value, "a boolean"));
    return value.get<bool>();
}

Read<std::string> read_string(const nlohmann::json& value) {
    if (!value.is_string()) return read_failure(invalid_type(value, "a string"));
    return value.get<std::string>();
}

}  // namespace quorvane_lib::json
