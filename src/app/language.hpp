#pragma once
// The interface language of the native side: found from the system at start-up, or the user's
// choice, and applied to the texts the program shows.

#include <functional>
#include <optional>
#include <string>

#include "framework/app.hpp"
#include "i18n/locale.hpp"
#include "settings/settings.hpp"

namespace quorvane_lib::app::language {

/// The system's language from LANGUAGE (its list in order), then LC_ALL, LC_MESSAGES and LANG,
/// the first that maps; English when none does ("C" and "POSIX" map to nothing).
i18n::Locale system_locale(const std::function<std::optional<std::string>(const char*)>& variable);
i18n::Locale system_locale();

/// The language a preference stands for: "system" is the system's.
i18n::Locale resolve(settings::LanguagePreference preference, i18n::Locale system);

/// At start-up: registers SystemLocale and sets the current language.
void init(const framework::AppHandle& app, settings::LanguagePreference preference);

/// After the preference changed: when the resolved language differs from the current one, sets it
/// and re-titles the windows.
void apply_change(const framework::AppHandle& app, settings::LanguagePreference preference);

}  // namespace quorvane_lib::app::language
