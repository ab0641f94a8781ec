#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace quorvane_lib::framework {

// The answer to one page call: a JSON value that resolves the call, or one that rejects it.
struct Reply {
    bool ok = false;
    std::string json;  // JSON text; a plain-text rejection is a JSON string
    friend bool operator==(const Reply&, const Reply&) = default;
};

// Carries exactly one answer back to the page; later answers are ignored. Copies share
// the same call, so a task can take one along.
class Responder {
public:
    explicit Responder(std::function<void(Reply)> sink);

    void resolve(std::string json) const;
    void reject(std::string json) const;
    // Rejects with a plain text, the form of the framework's own refusals.
    void reject_text(std::string_view text) const;
    bool answered() const;

private:
    struct State {
        std::atomic<bool> answered{false};
        std::function<void(Reply)> sink;
    };
    void answer(Reply reply) const;
    std::shared_ptr<State> state_;
};

// Where a page call comes from, as the backend knows it (never taken from the call).
// A backend sets `app_origin` only after checking that the calling web view shows the
// application's own embedded page; left unset, every gated call is refused.
struct Caller {
    std::string label;        // the calling window
    bool app_origin = false;  // the page is the application's own embedded page
};

// The framework's own operations a page may call, gated like the application's commands.
namespace page_ops {
inline constexpr std::string_view listen = "framework:event.listen";        // {"event"} -> listener id
inline constexpr std::string_view unlisten = "framework:event.unlisten";    // {"id"} -> null
inline constexpr std::string_view is_fullscreen = "framework:window.is_fullscreen";  // {} -> bool
// {"message"} -> null: an error the page caught itself, for the application to record.
inline constexpr std::string_view report_error = "framework:window.report_error";
inline constexpr std::string_view all[] = {listen, unlisten, is_fullscreen, report_error};
}  // namespace page_ops

// Sent to the one window whose size changed, with {"width","height"} in logical points.
inline constexpr std::string_view resized_event = "framework:window-resized";

// The framework's texts for calls it refuses; the page sees them as plain texts.
std::string not_found_text(std::string_view command);
std::string not_allowed_text(std::string_view command);

}  // namespace quorvane_lib::framework
