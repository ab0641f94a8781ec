/*
 * Holds Payload's out-of-line parts, the rejection helpers and Call's error texts. Call's readers
 * use these to turn a bad argument into a Rejection that names the command and the key.
 */
#include "command/call.hpp"

#include <fmt/format.h>

#include "framework/invocation.hpp"

namespace quorvane_lib::command {

Payload Payload::written(std::string json) {
    Payload payload;
    payload.written_ = std::move(json);
    return payload;
}

std::string Payload::dump() && {
    // Text kept by written() is returned as it is, neither parsed nor checked; dump needs an
    // rvalue, so each Payload is dumped once.
    if (written_) return std::move(*written_);
    return value_.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

Rejection rejection(const AppError& error) { return Rejection{error.serialize()}; }

Rejection rejection_text(std::string_view text) {
    // The text is dumped as a JSON string, so quotes and control characters in it come out
    // escaped.
    return Rejection{nlohmann::json(std::string(text)).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace)};
}

Rejection Call::invalid(std::string_view key, std::string_view explanation) const {
    return rejection_text(framework::invalid_args_text(key, command_, explanation));
}

std::string Call::missing_text(std::string_view key) const {
    return fmt::format("command {} missing required key {}", command_, key);
}

std::optional<std::string> Call::undecodable(std::string_view key) const {
    auto found = args_.undecodable.find(key);
    if (found == args_.undecodable.end()) return std::nullopt;
    return found->second;
}

}  // namespace quorvane_lib::command
