#include "app/language.hpp"

#include <cstdlib>
#include <string_view>

#include "window/windows.hpp"

namespace quorvane_lib::app::language {

namespace {
std::optional<i18n::Locale> from_posix(std::string_view value) {
    if (value.empty() || value == "C" || value == "POSIX" || value.starts_with("C.")) return std::nullopt;
    return i18n::locale::from_tag(value.substr(0, value.find_first_of("_.@-")));
}
}  // namespace

i18n::Locale system_locale(const std::function<std::optional<std::string>(const char*)>& variable) {
    if (auto list = variable("LANGUAGE")) {
        std::string_view rest = *list;
        while (!rest.empty()) {
            const auto end = rest.find(':');
            if (auto found = from_posix(rest.substr(0, end))) return *found;
            if (end == std::string_view::npos) break;
            rest.remove_prefix(end + 1);
        }
    }
    // The first of these that is set decides, as for the C library's messages.
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        auto value = variable(name);
        if (!value || value->empty()) continue;
        return from_posix(*value).value_or(i18n::Locale::En);
    }
    return i18n::Locale::En;
}

i18n::Locale system_locale() {
    return system_locale([](const char* name) -> std::optional<std::string> {
        const char* value = std::getenv(name);
        if (value == nullptr) return std::nullopt;
        return std::string(value);
    });
}

i18n::Locale resolve(settings::LanguagePreference preference, i18n::Locale system) {
    switch (preference) {
        case settings::LanguagePreference::ZhCn:
            return i18n::Locale::ZhCn;
        case settings::LanguagePreference::En:
            return i18n::Locale::En;
        case settings::LanguagePreference::Ja:
            return i18n::Locale::Ja;
        case settings::LanguagePreference::System:
            break;
    }
    return system;
}

void init(const framework::AppHandle& app, settings::LanguagePreference preference) {
    const auto system = system_locale();
    app.manage(std::make_shared<i18n::SystemLocale>(i18n::SystemLocale{system}));
    i18n::set_current(resolve(preference, app.state<i18n::SystemLocale>().locale));
}

void apply_change(const framework::AppHandle& app, settings::LanguagePreference preference) {
    const auto* system = app.try_state<i18n::SystemLocale>();
    const auto wanted = resolve(preference, system ? system->locale : i18n::Locale::En);
    if (wanted == i18n::current_locale()) return;
    i18n::set_current(wanted);
    window::refresh_titles(app);
}

}  // namespace quorvane_lib::app::language
