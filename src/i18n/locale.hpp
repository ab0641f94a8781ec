#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace quorvane_lib::i18n {

class Messages;

// The three interface languages of the native side; the values are stored in the
// process-wide current-language byte.
enum class Locale : std::uint8_t { ZhCn = 0, En = 1, Ja = 2 };

namespace locale {
// Maps a system language tag by its primary subtag ("zh", "en", "ja", any case).
std::optional<Locale> from_tag(std::string_view tag);
// "zh-CN", "en", "ja": the JSON form.
std::string_view wire_name(Locale locale);
// "ZhCn", "En", "Ja": the form used in log lines.
std::string_view debug_name(Locale locale);
}  // namespace locale

// The catalogue of a given language.
const Messages& messages_for(Locale locale);

// The current language: a relaxed atomic byte. Any stored value but 1 or 2 reads as ZhCn.
Locale current_locale();
// The catalogue of the current language, looked up anew at every call.
const Messages& current();
// Only the interface-language module switches the language.
void set_current(Locale locale);
// Stores a raw byte; exists so tests can put an unexpected value in the byte.
void set_current_raw(std::uint8_t value);

// The system's language as found at start-up; "system" always resolves to it.
struct SystemLocale {
    Locale locale = Locale::En;
};

}  // namespace quorvane_lib::i18n
