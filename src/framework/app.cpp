/*
 * Forwards each AppHandle operation to the shared Core, its event queue or its backend, so every
 * copy of a handle acts on the same application.
 */
#include "framework/app.hpp"

#include <fmt/format.h>

#include "framework/core.hpp"

namespace quorvane_lib::framework {

Runtime& AppHandle::runtime() const { return core_->runtime(); }
StateRegistry& AppHandle::states() const { return core_->states(); }

Result<void> AppHandle::emit(std::string_view event, std::string payload_json) const {
    // A missing label sends to every window; emit_to passes a label through the same queue.
    return core_->events().emit(std::nullopt, std::string(event), std::move(payload_json));
}

Result<void> AppHandle::emit_to(std::string_view label, std::string_view event, std::string payload_json) const {
    return core_->events().emit(std::string(label), std::string(event), std::move(payload_json));
}

int AppHandle::run(RunEventHandler handler) const { return core_->run(std::move(handler)); }
void AppHandle::exit(int code) const { core_->request_exit(code); }
Result<std::vector<Monitor>> AppHandle::monitors() const {
    // Display information is read on the main thread through Core::on_main, and its outcome comes
    // back as a Result.
    return core_->on_main<std::vector<Monitor>>([](Backend& backend) { return backend.monitors(); });
}

void AppHandle::flush_events() const { core_->events().flush(); }

Result<Window> AppHandle::create_window(WindowSpec spec) const { return core_->create_window(std::move(spec)); }

std::optional<Window> AppHandle::window(std::string_view label) const {
    // Checking the label first yields none for an unknown window rather than a Window naming
    // nothing.
    if (!core_->has_window(label)) return std::nullopt;
    return Window(core_, std::string(label));
}

std::vector<std::string> AppHandle::window_labels() const { return core_->window_labels(); }

// The backend's answer says whether the job was queued; run_on_main settles its promise with a
// failure when it is false.
bool AppHandle::post_to_main(std::function<void(bool)> job) const { return core_->backend().post_to_main(std::move(job)); }
bool AppHandle::on_main_thread() const { return core_->backend().on_main_thread(); }

DialogService& AppHandle::dialogs() const { return core_->backend().dialogs(); }
AssetScope& AppHandle::asset_scope() const { return core_->asset_scope(); }

std::string invalid_args_text(std::string_view key, std::string_view command, std::string_view explanation) {
    // For example ("path", "open", "missing") gives "invalid args `path` for command `open`:
    // missing".
    return fmt::format("invalid args `{}` for command `{}`: {}", key, command, explanation);
}

}  // namespace quorvane_lib::framework
