#pragma once
// The interface language of the native side: the user's "language" preference turned into the
// process-wide current language, once at start-up and after every change of the preference.

#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "framework/app.hpp"
#include "i18n/locale.hpp"
#include "settings/settings.hpp"

namespace quorvane_lib::app::language {

// The system's preferred language names, most preferred first, as GLib lists them from
// LANGUAGE, LC_ALL, LC_MESSAGES and LANG (with their variants, ending in "C").
std::vector<std::string> preferred_languages();
// The locale of the first name that maps; En when none does ("C" maps to nothing).
i18n::Locale detect_system_locale(const std::vector<std::string>& tags);

// The tag a preference asks the desktop for: "zh-Hans", "en", "ja"; none for "system".
std::optional<std::string> override_tag(settings::LanguagePreference preference);

// The per-application language the program asks for. This desktop has no per-application
// setting to write, so the request is only recorded here (registered by init).
class LanguageOverride {
public:
    void set(std::optional<std::string> tag) {
        std::lock_guard lock(mutex_);
        tag_ = std::move(tag);
        ++writes_;
    }
    std::optional<std::string> tag() const {
        std::lock_guard lock(mutex_);
        return tag_;
    }
    int writes() const {
        std::lock_guard lock(mutex_);
        return writes_;
    }

private:
    mutable std::mutex mutex_;
    std::optional<std::string> tag_;  // guarded by mutex_
    int writes_ = 0;                  // guarded by mutex_
};
void set_language_override(const framework::AppHandle& app, std::optional<std::string> tag);

// At start-up, before any window, menu or tray exists: registers SystemLocale from
// `system_tags`, sets the current language and records the override.
void init_with_system_tags(const framework::AppHandle& app, settings::LanguagePreference preference,
          const std::vector<std::string>& system_tags);
void init(const framework::AppHandle& app, settings::LanguagePreference preference);

// After the store accepted a new preference: records the override; when the language
// changes, relabels the tray, rebuilds the menu and re-titles the windows. Never fails.
void apply_change(const framework::AppHandle& app, settings::LanguagePreference preference);

}  // namespace quorvane_lib::app::language
