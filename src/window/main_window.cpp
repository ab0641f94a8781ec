/*
 * Shows the main window and routes a requested section either directly to its booted page or
 * through PendingSection to a page that has yet to boot.
 */
#include "window/main_window.hpp"

#include <nlohmann/json.hpp>

#include "window/windows.hpp"

namespace quorvane_lib::window::main_window {

Result<void> show_main_window(const framework::AppHandle& app, std::optional<MainSection> section) {
    auto existed = focus_window(app, WindowKind::Main);
    if (!existed) return fail(existed.error());
    auto& pending = app.state<PendingSection>();
    if (*existed) {
        // With no section there is nothing to send; before boot the section is kept for the page's
        // take().
        if (!section || pending.store_unless_booted(*section)) return {};
        auto sent =
            app.emit_to(label_of(WindowKind::Main), "main-navigate", nlohmann::json(wire_name(*section)));
        if (!sent) return fail(AppError::from_platform(sent.error().message));
        return {};
    }
    // Reset before building, so a page that boots during build_window takes this section instead
    // of having its boot state overwritten afterwards.
    pending.main_created(section);
    auto built = build_window(app, main_spec);
    if (!built) return fail(built.error());
    return {};
}

void on_window_event(const framework::Window& window, const framework::WindowEvent& event) {
    // Only PageEnded on the main window matters; with no PendingSection registered nothing is
    // done.
    if (event.kind != framework::WindowEventKind::PageEnded || window.label() != label_of(WindowKind::Main)) return;
    if (auto* pending = window.app().try_state<PendingSection>()) pending->main_page_ended();
}

}  // namespace quorvane_lib::window::main_window
