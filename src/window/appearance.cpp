/*
 * Maps the theme preference onto each window's toolkit theme and its native and web-view
 * background colours. apply sets a single window; apply_all runs it over every open window;
 * sync_background reacts to a change in a window's system appearance, and only while the
 * preference is System.
 */
#include "window/appearance.hpp"

#include "logging/log.hpp"
#include "settings/store.hpp"

namespace quorvane_lib::window::appearance {

namespace {
constexpr std::string_view target = "quorvane_lib::window::appearance";

framework::Rgba colour_of(bool dark_look) {
    return dark_look ? dark : light;
}
}  // namespace

std::optional<framework::Theme> window_theme(settings::ThemePreference preference) {
    switch (preference) {
        case settings::ThemePreference::Dark:
            return framework::Theme::Dark;
        case settings::ThemePreference::Light:
            return framework::Theme::Light;
        case settings::ThemePreference::System:
            break;
    }
    return std::nullopt;
}

framework::Rgba initial_colour(settings::ThemePreference preference) {
    // Dark and System both start with the dark colour.
    return preference == settings::ThemePreference::Light ? light : dark;
}

framework::Result<void> apply(const framework::Window& window, settings::ThemePreference preference) {
    // The toolkit theme is set before the system appearance is asked for; the first failing step
    // is returned.
    if (auto done = window.set_theme(window_theme(preference)); !done) return done;
    bool dark_look = preference == settings::ThemePreference::Dark;
    if (preference == settings::ThemePreference::System) {
        auto system = window.system_theme();
        // Under System a failed appearance query stops apply before any colour is set.
        if (!system) return tl::unexpected(system.error());
        dark_look = *system == framework::Theme::Dark;
    }
    if (auto done = window.set_background(colour_of(dark_look)); !done) return done;
    return window.set_webview_background(colour_of(dark_look));
}

void apply_all(const framework::AppHandle& app, settings::ThemePreference preference) {
    for (const auto& label : app.window_labels()) {
        auto window = app.window(label);
        if (!window) continue;
        if (auto done = apply(*window, preference); !done) {
            logging::warn(target, "更新窗口 {} 的外观失败：{}", label, done.error().message);
        }
    }
}

void sync_background(const framework::Window& window, bool dark_look) {
    const auto app = window.app();
    const auto* store = app.try_state<settings::store::SettingsStore>();
    // With no store registered yet, or with an explicit Dark or Light preference, the fixed colour
    // stays.
    if (store == nullptr || store->get().theme != settings::ThemePreference::System) return;
    // The window is looked up again by label; one no longer registered is left alone.
    auto current = app.window(window.label());
    if (!current) return;
    auto done = current->set_background(colour_of(dark_look));
    // The web view is coloured only if the window was; just the first failure is logged.
    if (done) done = current->set_webview_background(colour_of(dark_look));
    if (!done) logging::warn(target, "同步窗口 {} 的背景色失败：{}", window.label(), done.error().message);
}

}  // namespace quorvane_lib::window::appearance
