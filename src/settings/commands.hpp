#pragma once

#include <functional>

#include "command/registry.hpp"
#include "error/result.hpp"
#include "framework/app.hpp"
#include "settings/settings.hpp"
#include "settings/store.hpp"

namespace quorvane_lib::settings::commands {

// The native work a settings change may need, registered as shared state by the
// modules that do it (window appearance, interface language). A missing one is
// skipped. Each logs its own failures and reports none.
struct ChangeReactions {
    // Re-applies the theme to every open window.
    std::function<void(const framework::AppHandle&, ThemePreference)> apply_theme;
    // Applies the interface language (menus, tray, window titles).
    std::function<void(const framework::AppHandle&, LanguagePreference)> apply_language;
};

// After the store accepted a change: once every change committed before it has been
// broadcast, the theme when it changed, then the language when it changed, then
// "settings-changed" with the new settings to every window; then its turn ends. Fails only
// when the event cannot be sent (Platform).
Result<void> broadcast_change(const framework::AppHandle& app, store::SettingsChange change);

// "settings_update" {"patch"}: applies the patch through the shared SettingsStore and Db
// on the blocking pool, broadcasts the change and answers with the new settings.
Result<Settings> settings_update(const framework::AppHandle& app, const SettingsPatch& patch);

void wire(command::Registry& registry);

}  // namespace quorvane_lib::settings::commands
