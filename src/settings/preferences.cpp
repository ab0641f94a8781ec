/*
 * Maps the five preference enumerations to and from their JSON wire names through one name table
 * per type. In each table, a value's position equals its numeric enumerator value. Writing indexes
 * the table. Reading scans it for an exact match and lists every name on failure.
 */
#include "settings/preferences.hpp"

#include <array>
#include <string>

namespace quorvane_lib::settings {

namespace {

template <typename Preference>
struct Names;

template <>
struct Names<ThemePreference> {
    static constexpr std::array<std::string_view, 3> wire = {"system", "dark", "light"};
};
template <>
struct Names<LanguagePreference> {
    static constexpr std::array<std::string_view, 4> wire = {"system", "zh-CN", "en", "ja"};
};
template <>
struct Names<VideoPlayback> {
    static constexpr std::array<std::string_view, 3> wire = {"autoplay", "hover", "poster"};
};
template <>
struct Names<CivitaiPeriod> {
    static constexpr std::array<std::string_view, 5> wire = {"day", "week", "month", "year", "allTime"};
};
template <>
struct Names<CivitaiSort> {
    static constexpr std::array<std::string_view, 5> wire = {"mostReactions", "mostComments", "mostCollected",
                                                             "newest", "oldest"};
};

template <typename Preference>
std::string_view name_of(Preference value) {
    const auto index = static_cast<std::size_t>(value);
    const auto& names = Names<Preference>::wire;
    // An out-of-range number, such as 7 cast to ThemePreference, yields the first name, here
    // `system`.
    return index < names.size() ? names[index] : names[0];
}

template <typename Preference>
std::string expected_names() {
    std::string out = "one of ";
    for (const auto name : Names<Preference>::wire) {
        // Length 7 is just the `one of ` prefix, so a separator goes before every name but the
        // first: ThemePreference gives one of `system`, `dark`, `light`.
        if (out.size() > 7) out += ", ";
        out += fmt::format("`{}`", name);
    }
    return out;
}

}  // namespace

std::string_view wire_name(ThemePreference value) { return name_of(value); }
std::string_view wire_name(LanguagePreference value) { return name_of(value); }
std::string_view wire_name(VideoPlayback value) { return name_of(value); }
std::string_view wire_name(CivitaiPeriod value) { return name_of(value); }
std::string_view wire_name(CivitaiSort value) { return name_of(value); }

template <typename Preference>
json::Read<Preference> read_preference(const nlohmann::json& value) {
    if (!value.is_string()) return json::read_failure(json::invalid_type(value, expected_names<Preference>()));
    const auto& text = value.get_ref<const std::string&>();
    const auto& names = Names<Preference>::wire;
    for (std::size_t index = 0; index < names.size(); ++index) {
        // The index doubles as the enumerator, which holds only while each table's order matches
        // its enum.
        if (names[index] == text) return static_cast<Preference>(index);
    }
    return json::read_failure(fmt::format("unknown variant `{}`, expected {}", text, expected_names<Preference>()));
}

// Explicit instantiations: the template is defined only here, so these five are the types other
// files can read.
template json::Read<ThemePreference> read_preference(const nlohmann::json&);
template json::Read<LanguagePreference> read_preference(const nlohmann::json&);
template json::Read<VideoPlayback> read_preference(const nlohmann::json&);
template json::Read<CivitaiPeriod> read_preference(const nlohmann::json&);
template json::Read<CivitaiSort> read_preference(const nlohmann::json&);

}  // namespace quorvane_lib::settings
