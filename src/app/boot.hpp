#pragma once
// "app_boot": tells a page which window it is in, with the settings, the system language, the
// section a new main window opens on and the data folder.

#include <filesystem>
#include <string_view>

#include <nlohmann/json.hpp>

#include "command/registry.hpp"
#include "error/result.hpp"
#include "i18n/locale.hpp"
#include "settings/settings.hpp"
#include "window/main_window.hpp"

namespace quorvane_lib::app::boot {

/// The boot payload {"window","version","settings","systemLocale","section","dataDir"}, keys in
/// that order. Only the main window takes the pending section; an unknown label fails with
/// Internal and leaves it untouched.
Result<nlohmann::ordered_json> app_boot(std::string_view label, const settings::Settings& settings,
                                        i18n::Locale system_locale,
                                        window::main_window::PendingSection& pending,
                                        const std::filesystem::path& data_dir);

/// Wires "app_boot": reads the calling window, SettingsStore, SystemLocale, PendingSection and AppDirs.
void wire(command::Registry& registry);

}  // namespace quorvane_lib::app::boot
