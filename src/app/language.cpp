/*
 * Turns the language preference into the process's current interface language. At start-up init
 * reads the system's language names, stores the first supported one as SystemLocale, then uses the
 * chosen locale or falls back to that one, and records the override tag. apply_change later reuses
 * the stored SystemLocale rather than asking the system again, and refreshes the tray, menu and
 * window titles only when the language actually changes.
 */
#include "app/language.hpp"

#include "app/app_menu.hpp"
#include "app/tray.hpp"
#include "framework/system_languages.hpp"
#include "logging/log.hpp"
#include "window/windows.hpp"

namespace quorvane_lib::app::language {

namespace {

constexpr const char* kTarget = "quorvane_lib::app::language";

// Only an explicit choice maps to a locale; System gives none, so callers fall back to the
// detected system language.
std::optional<i18n::Locale> chosen_locale(settings::LanguagePreference preference) {
    switch (preference) {
        case settings::LanguagePreference::ZhCn: return i18n::Locale::ZhCn;
        case settings::LanguagePreference::En: return i18n::Locale::En;
        case settings::LanguagePreference::Ja: return i18n::Locale::Ja;
        case settings::LanguagePreference::System: break;
    }
    return std::nullopt;
}

}  // namespace

std::vector<std::string> preferred_languages() { return framework::system_language_names(); }

i18n::Locale detect_system_locale(const std::vector<std::string>& tags) {
    // The first tag that from_tag accepts wins; later tags are not looked at.
    for (const auto& tag : tags)
        if (auto locale = i18n::locale::from_tag(tag)) return *locale;
    return i18n::Locale::En;
}

std::optional<std::string> override_tag(settings::LanguagePreference preference) {
    switch (preference) {
        case settings::LanguagePreference::ZhCn: return "zh-Hans";
        case settings::LanguagePreference::En: return "en";
        case settings::LanguagePreference::Ja: return "ja";
        case settings::LanguagePreference::System: break;
    }
    return std::nullopt;
}

void set_language_override(const framework::AppHandle& app, std::optional<std::string> tag) {
    app.manage_new<LanguageOverride>();
    app.state<LanguageOverride>().set(std::move(tag));
}

void init_with_system_tags(const framework::AppHandle& app, settings::LanguagePreference preference,
          const std::vector<std::string>& system_tags) {
    const auto system = detect_system_locale(system_tags);
    // Registered before the current language is chosen, because the next line reads it back from
    // the app's state.
    app.manage(std::make_shared<i18n::SystemLocale>(i18n::SystemLocale{system}));
    i18n::set_current(chosen_locale(preference).value_or(app.state<i18n::SystemLocale>().locale));
    set_language_override(app, override_tag(preference));
    logging::info(kTarget, "界面语言：{}（系统语言 {}）", i18n::locale::debug_name(i18n::current_locale()),
                  i18n::locale::debug_name(system));
}

void init(const framework::AppHandle& app, settings::LanguagePreference preference) {
    init_with_system_tags(app, preference, preferred_languages());
}

void apply_change(const framework::AppHandle& app, settings::LanguagePreference preference) {
    set_language_override(app, override_tag(preference));
    // "system" is the language found at start-up; the system is not asked again.
    const auto* system = app.try_state<i18n::SystemLocale>();
    // If init never ran, there is no SystemLocale, and English is used.
    const auto target = chosen_locale(preference).value_or(system ? system->locale : i18n::Locale::En);
    // An unchanged language stops here, with the override already recorded, so nothing visible is
    // rebuilt.
    if (target == i18n::current_locale()) return;
    i18n::set_current(target);
    tray::refresh_labels(app);
    // A failed menu rebuild is only logged, so the window titles are still refreshed and
    // apply_change itself never fails.
    if (auto menu = build_app_menu(app); !menu) logging::warn(kTarget, "更新应用菜单失败：{}", menu.error().message());
    window::refresh_titles(app);
}

}  // namespace quorvane_lib::app::language
