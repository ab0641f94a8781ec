/*
 * Builds the tray icon and its menu, turns chosen items into window actions, and keeps the item
 * labels in the current language. create_tray installs the menu with the desktop item labelled as
 * off and routes every click through on_menu_event to act. Only once creation succeeds does it
 * register TrayItems and a hook through which the desktop module reports its state. refresh_labels
 * and set_desktop_state check for TrayItems first, so before the tray exists, or after its
 * creation failed, they do nothing.
 */
#include "app/tray.hpp"

#include "app/tray_icon.hpp"
#include "config/identity.hpp"
#include "i18n/locale.hpp"
#include "logging/log.hpp"
#include "window/carousel.hpp"
#include "window/desktop.hpp"
#include "window/kinds.hpp"
#include "window/main_window.hpp"

namespace quorvane_lib::app::tray {

namespace {

constexpr const char* kTarget = "quorvane_lib::app::tray";

// Any id not matched here gets the quit label, so only menu ids may be passed; "civitai" is absent
// because its label never changes.
std::string label_for(const i18n::Messages& m, std::string_view id, bool desktop_on) {
    if (id == "library") return std::string(m.tray_library());
    if (id == "settings") return std::string(m.tray_settings());
    if (id == "carousel") return std::string(m.tray_carousel());
    if (id == "desktop") return std::string(m.tray_desktop_background(desktop_on));
    return std::string(m.tray_quit());
}

void relabel(const framework::AppHandle& app, const std::string& id, bool desktop_on) {
    // A label that cannot be set is only logged, and the remaining items are still relabelled.
    auto done = framework::set_tray_label(app, id, label_for(i18n::current(), id, desktop_on));
    if (!done) logging::warn(kTarget, "更新托盘菜单失败：{}", done.error().message);
}

Result<void> act(const framework::AppHandle& app, const std::string& id) {
    using window::MainSection;
    // Quit exits with status 0 and returns success at once.
    if (id == "quit") {
        app.exit(0);
        return {};
    }
    if (id == "library") return window::main_window::show_main_window(app, MainSection::Library);
    if (id == "civitai") return window::main_window::show_main_window(app, MainSection::Civitai);
    if (id == "settings") return window::main_window::show_main_window(app, MainSection::Settings);
    if (id == "carousel") return window::carousel::show(app);
    if (id == "desktop") return window::desktop::toggle(app);
    // An unknown id returns success, so nothing is logged for it.
    return {};
}

}  // namespace

std::vector<framework::TrayEntry> menu_entries(const i18n::Messages& m, bool desktop_on) {
    return {
        {"library", label_for(m, "library", desktop_on)},
        // The service's own name, the same in every language.
        {"civitai", "Civitai"},
        {"settings", label_for(m, "settings", desktop_on)},
        {},
        {"carousel", label_for(m, "carousel", desktop_on)},
        {"desktop", label_for(m, "desktop", desktop_on)},
        {},
        {"quit", label_for(m, "quit", desktop_on)},
    };
}

Result<void> create_tray(const framework::AppHandle& app) {
    framework::TraySpec spec;
    spec.id = "main";
    spec.tooltip = std::string(config::kProductName);
    spec.for_light_panel = tray_icon::for_light_panel();
    spec.for_dark_panel = tray_icon::for_dark_panel();
    // The desktop background is off until start-up opens it; opening it relabels the item.
    spec.entries = menu_entries(i18n::current(), false);
    spec.on_item = [app](const std::string& id) { on_menu_event(app, id); };
    if (auto created = framework::create_tray(app, std::move(spec)); !created)
        return fail(AppError::from_platform(created.error().message));
    app.manage(std::make_shared<TrayItems>());
    // The desktop module is given set_desktop_state through this hook, so opening or closing the
    // background relabels its item.
    app.manage(std::make_shared<window::desktop::TrayStateHook>(window::desktop::TrayStateHook{set_desktop_state}));
    // Without a tray host the icon cannot be seen; a second start still shows the main window.
    if (!framework::tray_host_present(app)) logging::warn(kTarget, "没有显示托盘图标的系统托盘，托盘菜单不可见");
    return {};
}

void on_menu_event(const framework::AppHandle& app, const std::string& id) {
    logging::debug(kTarget, "托盘菜单：{}", id);
    if (auto done = act(app, id); !done) logging::error(kTarget, "托盘操作失败：{}", done.error().message());
}

void refresh_labels(const framework::AppHandle& app) {
    if (app.try_state<TrayItems>() == nullptr) return;
    // The state is read from whether the Desktop window exists: with it open, the desktop item
    // reads tray_desktop_background(true).
    const bool desktop_on = app.window(window::label_of(window::WindowKind::Desktop)).has_value();
    for (const char* id : TrayItems::kRelabelled) relabel(app, id, desktop_on);
}

void set_desktop_state(const framework::AppHandle& app, bool on) {
    if (app.try_state<TrayItems>() == nullptr) return;
    // Only the desktop item changes here; the others keep their labels.
    relabel(app, "desktop", on);
}

}  // namespace quorvane_lib::app::tray
