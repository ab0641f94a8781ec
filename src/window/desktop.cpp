/*
 * Creates, destroys and reports the desktop-background window. open sizes one hidden window to the
 * rectangle covering every monitor, places and shows it, and destroys it again if any step fails;
 * toggle switches between open and destroy. Both report the new state to the tray hook and to
 * every window through report_state.
 */
#include "window/desktop.hpp"

#include <algorithm>
#include <limits>

#include "i18n/locale.hpp"
#include "i18n/messages.hpp"
#include "logging/log.hpp"
#include "settings/store.hpp"
#include "window/appearance.hpp"
#include "window/windows.hpp"

namespace quorvane_lib::window::desktop {

namespace {

std::uint32_t clamp_side(std::int64_t length) {
    // The lower bound 1 keeps an empty span from giving a window with no width or height.
    return static_cast<std::uint32_t>(
        std::clamp<std::int64_t>(length, 1, std::numeric_limits<std::uint32_t>::max()));
}

AppError platform_error(const framework::Error& error) {
    return AppError::from_platform(error.message);
}

}  // namespace

// Example: monitors at (0,0) 1920x1080 and (-1280,0) 1280x1024 give left -1280, top 0, right 1920,
// bottom 1080, so Frame{-1280, 0, 3200, 1080}.
Frame spanning_frame(const std::vector<framework::Monitor>& monitors) {
    std::int64_t left = std::numeric_limits<std::int64_t>::max(), top = left;
    std::int64_t right = std::numeric_limits<std::int64_t>::min(), bottom = right;
    for (const auto& m : monitors) {
        left = std::min<std::int64_t>(left, m.x);
        top = std::min<std::int64_t>(top, m.y);
        right = std::max<std::int64_t>(right, std::int64_t{m.x} + m.width);
        bottom = std::max<std::int64_t>(bottom, std::int64_t{m.y} + m.height);
    }
    return Frame{static_cast<std::int32_t>(left), static_cast<std::int32_t>(top), clamp_side(right - left),
                 clamp_side(bottom - top)};
}

Result<void> open(const framework::AppHandle& app) {
    const auto label = std::string(label_of(WindowKind::Desktop));
    // Already open counts as success and changes nothing.
    if (app.window(label)) return {};
    auto monitors = app.monitors();
    if (!monitors) return fail(platform_error(monitors.error()));
    if (monitors->empty()) return fail(AppErrorCode::NotFound, std::string(i18n::current().no_display()));
    const Frame frame = spanning_frame(*monitors);
    // state<> requires the settings store to be registered before open is called.
    const auto theme = app.state<settings::store::SettingsStore>().get().theme;

    framework::WindowSpec spec;
    spec.label = label;
    spec.title = title_of(WindowKind::Desktop);
    // Created hidden so it appears only once it has been placed, sized and made click-through.
    spec.visible = false;
    spec.focused = false;
    spec.resizable = false;
    spec.decorations = false;
    spec.focusable = false;
    spec.all_workspaces = true;
    spec.shadow = false;
    // Lying below every other window, it is often covered whole; its drift then costs nothing.
    spec.rest_when_covered = true;
    spec.background = appearance::initial_colour(theme);
    auto window = app.create_window(std::move(spec));
    if (!window) return fail(platform_error(window.error()));

    // Each step runs only if the one before it succeeded; the first failure is kept in done.
    auto done = window->set_position(frame.x, frame.y);
    if (done) done = window->set_physical_size(frame.width, frame.height);
    if (done) done = window->place_below_icons();
    if (done) done = window->set_ignore_cursor_events(true);
    if (done) done = window->show();
    if (!done) {
        // A window left behind hidden would make every later open "succeed" invisibly.
        (void)window->destroy();
        return fail(platform_error(done.error()));
    }
    report_state(app, true);
    return {};
}

Result<void> toggle(const framework::AppHandle& app) {
    auto window = app.window(label_of(WindowKind::Desktop));
    // No window means the background is off, so toggling opens it.
    if (!window) return open(app);
    if (auto done = window->destroy(); !done) return fail(platform_error(done.error()));
    report_state(app, false);
    return {};
}

void report_state(const framework::AppHandle& app, bool on) {
    // The tray hook is optional and may hold no function; the event goes out either way.
    if (const auto* tray = app.try_state<TrayStateHook>(); tray && tray->set_desktop_state) {
        tray->set_desktop_state(app, on);
    }
    if (auto sent = app.emit("desktop-background-changed", on ? "true" : "false"); !sent) {
        logging::warn("quorvane_lib::window::desktop", "广播桌面背景状态失败：{}", sent.error().message);
    }
}

}  // namespace quorvane_lib::window::desktop
