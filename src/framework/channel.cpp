/*
 * Responder wraps the callback that carries a page call's reply. Its copies share one state, so
 * only the first answer from any of them reaches the callback. The text helpers build the
 * rejection messages for unknown and disallowed commands.
 */
#include "framework/channel.hpp"

#include <fmt/format.h>

namespace quorvane_lib::framework {

Responder::Responder(std::function<void(Reply)> sink) : state_(std::make_shared<State>()) {
    state_->sink = std::move(sink);
}

void Responder::answer(Reply reply) const {
    // exchange marks the call answered atomically, so the first of concurrent answers wins and
    // later ones are dropped. With a null sink, the call is only marked answered.
    if (state_->answered.exchange(true)) return;
    if (state_->sink) state_->sink(std::move(reply));
}

void Responder::resolve(std::string json) const { answer({true, std::move(json)}); }
void Responder::reject(std::string json) const { answer({false, std::move(json)}); }
void Responder::reject_text(std::string_view text) const {
    // A command name from the page may be invalid UTF-8: replace such bytes rather than throw.
    answer({false, nlohmann::json(std::string(text)).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace)});
}
bool Responder::answered() const { return state_->answered.load(); }

// "Command open not found" for the command "open".
std::string not_found_text(std::string_view command) { return fmt::format("Command {} not found", command); }
std::string not_allowed_text(std::string_view command) { return fmt::format("Command {} not allowed by ACL", command); }

}  // namespace quorvane_lib::framework
