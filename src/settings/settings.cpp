/*
 * Writes Settings and SettingsPatch to JSON, reads them back and applies a patch, all driven by
 * one member list. That list pairs each wire name with its Settings field and its patch field.
 * Each operation walks the list with its own visitor. Writing turns enums into wire names and an
 * absent folder into null. Reading accepts an object keyed by name or an array in list order.
 * Applying a patch copies the set fields, then checks the range rules.
 */
#include "settings/settings.hpp"

#include <string_view>
#include <type_traits>

#include "i18n/locale.hpp"
#include "i18n/messages.hpp"

namespace quorvane_lib::settings {

namespace {

// Inclusive bounds checked by validate; a patched result outside them is refused.
constexpr std::uint32_t kMinColumnWidth = 100;
constexpr std::uint32_t kMaxColumnWidth = 600;
constexpr std::uint8_t kMinBrowsingLevel = 1;
constexpr std::uint8_t kMaxBrowsingLevel = 31;

// Exact array lengths: every member for Settings, all but the favourites folder for a patch; they
// must match for_each_member.
constexpr std::size_t kSettingsMembers = 11;
constexpr std::size_t kPatchMembers = 10;

// The one list of members, in wire order: JSON name, Settings field, SettingsPatch field
// (nullptr for the favourites folder, which no patch carries).
template <typename Visit>
void for_each_member(Visit&& visit) {
    // The order here fixes both the key order of to_json and the element positions read from
    // arrays, so reordering lines changes the array format.
    visit("theme", &Settings::theme, &SettingsPatch::theme);
    visit("language", &Settings::language, &SettingsPatch::language);
    visit("tileGap", &Settings::tile_gap, &SettingsPatch::tile_gap);
    visit("minColumnWidth", &Settings::min_column_width, &SettingsPatch::min_column_width);
    visit("libraryVideoPlayback", &Settings::library_video_playback, &SettingsPatch::library_video_playback);
    visit("civitaiVideoPlayback", &Settings::civitai_video_playback, &SettingsPatch::civitai_video_playback);
    visit("civitaiPeriod", &Settings::civitai_period, &SettingsPatch::civitai_period);
    visit("civitaiSort", &Settings::civitai_sort, &SettingsPatch::civitai_sort);
    visit("civitaiBrowsingLevel", &Settings::civitai_browsing_level, &SettingsPatch::civitai_browsing_level);
    visit("civitaiFavoritesDir", &Settings::civitai_favorites_dir, nullptr);
    visit("desktopBackgroundOnStartup", &Settings::desktop_background_on_startup,
          &SettingsPatch::desktop_background_on_startup);
}

template <typename T>
nlohmann::json value_of(const T& value) {
    // Enums go out as wire names, a missing folder as JSON null, and the integers and bool
    // unchanged.
    if constexpr (std::is_enum_v<T>) {
        return std::string(wire_name(value));
    } else if constexpr (std::is_same_v<T, std::optional<std::string>>) {
        return value ? nlohmann::json(*value) : nlohmann::json(nullptr);
    } else {
        return value;
    }
}

// Reads a member's value; null is handled by the callers (it is a value only for the folder).
template <typename T>
json::Read<T> read_value(const nlohmann::json& value) {
    if constexpr (std::is_enum_v<T>) {
        return read_preference<T>(value);
    } else if constexpr (std::is_same_v<T, bool>) {
        return json::read_bool(value);
    } else if constexpr (std::is_same_v<T, std::uint32_t>) {
        return json::read_integer<std::uint32_t>(value, "u32");
    } else if constexpr (std::is_same_v<T, std::uint8_t>) {
        return json::read_integer<std::uint8_t>(value, "u8");
    } else {
        static_assert(std::is_same_v<T, std::optional<std::string>>);
        // Null reads as no folder; anything else must read as a string.
        if (value.is_null()) return std::optional<std::string>();
        return json::read_string(value).map([](std::string text) { return std::optional<std::string>(std::move(text)); });
    }
}

std::string member_failure(std::string_view name, const std::string& detail) {
    return fmt::format("{}: {}", name, detail);
}

// The plain type of the Settings field a member pointer names, e.g. std::uint32_t for
// &Settings::min_column_width.
template <typename Member>
using MemberType = std::remove_cvref_t<decltype(std::declval<Settings&>().*std::declval<Member>())>;

// Reads each member from `slot(index, name)`, which yields the JSON value or nullptr when
// the member is absent.
template <typename Slot>
json::Read<Settings> read_members(Slot&& slot) {
    Settings settings;
    std::optional<std::string> failure;
    std::size_t index = 0;
    for_each_member([&](std::string_view name, auto field, auto) {
        // Taken before any early return, so each member keeps its list position.
        const std::size_t position = index++;
        if (failure) return;
        using T = MemberType<decltype(field)>;
        const nlohmann::json* value = slot(position, name);
        // An absent folder keeps its default-constructed value; any other absent member is an
        // error, and the first failure skips the remaining members.
        if (value == nullptr) {
            if constexpr (!std::is_same_v<T, std::optional<std::string>>) {
                failure = fmt::format("missing field `{}`", name);
            }
            return;
        }
        auto read = read_value<T>(*value);
        if (!read) {
            // Errors name the member, e.g. `minColumnWidth: ` followed by the reader's message.
            failure = member_failure(name, read.error());
            return;
        }
        settings.*field = std::move(*read);
    });
    if (failure) return json::read_failure(std::move(*failure));
    return settings;
}

template <typename Slot>
json::Read<SettingsPatch> read_patch_members(Slot&& slot) {
    SettingsPatch patch;
    std::optional<std::string> failure;
    std::size_t index = 0;
    for_each_member([&](std::string_view name, auto, auto patch_field) {
        // The folder is skipped and takes no position, so patch array index 9 is
        // desktopBackgroundOnStartup.
        if constexpr (!std::is_null_pointer_v<decltype(patch_field)>) {
            const std::size_t position = index++;
            if (failure) return;
            const nlohmann::json* value = slot(position, name);
            // Absent and null both leave the member unchanged, so null cannot clear a value
            // through a patch.
            if (value == nullptr || value->is_null()) return;
            using T = typename std::remove_cvref_t<decltype(patch.*patch_field)>::value_type;
            auto read = read_value<T>(*value);
            if (!read) {
                failure = member_failure(name, read.error());
                return;
            }
            patch.*patch_field = *read;
        }
    });
    if (failure) return json::read_failure(std::move(*failure));
    return patch;
}

std::string patch_member_list() {
    std::string out;
    for_each_member([&](std::string_view name, auto, auto patch_field) {
        if constexpr (!std::is_null_pointer_v<decltype(patch_field)>) {
            // Builds the list for unknown-field errors: each patch name in backticks,
            // comma-separated, without the folder.
            out += out.empty() ? "" : ", ";
            out += fmt::format("`{}`", name);
        }
    });
    return out;
}

}  // namespace

Result<Settings> Settings::with_patch(const SettingsPatch& patch) const {
    Settings next = *this;
    // Only set fields overwrite the copy, and *this stays unchanged. Validation runs on the merged
    // result, so a patch can be refused over a value it did not touch.
    for_each_member([&](std::string_view, auto field, auto patch_field) {
        if constexpr (!std::is_null_pointer_v<decltype(patch_field)>) {
            if (patch.*patch_field) next.*field = *(patch.*patch_field);
        }
    });
    if (auto valid = next.validate(); !valid) return fail(std::move(valid.error()));
    return next;
}

Result<void> Settings::validate() const {
    // Example: a width of 99 or 601 fails, while 100 and 600 pass.
    if (min_column_width < kMinColumnWidth || min_column_width > kMaxColumnWidth) {
        return fail(AppErrorCode::InvalidInput, i18n::current().err_column_width_range(kMinColumnWidth, kMaxColumnWidth));
    }
    if (civitai_browsing_level < kMinBrowsingLevel || civitai_browsing_level > kMaxBrowsingLevel) {
        return fail(AppErrorCode::InvalidInput, std::string(i18n::current().no_content_rating()));
    }
    return {};
}

nlohmann::ordered_json to_json(const Settings& settings) {
    nlohmann::ordered_json out = nlohmann::ordered_json::object();
    for_each_member([&](std::string_view name, auto field, auto) { out[std::string(name)] = value_of(settings.*field); });
    return out;
}

std::string to_json_text(const Settings& settings) {
    // A folder path that is not valid UTF-8 must not make the answer fail; the stored
    // row is written strictly (see the store), so this only affects the display.
    return to_json(settings).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

nlohmann::json to_sorted_object(const Settings& settings) {
    nlohmann::json out = nlohmann::json::object();  // std::map underneath: sorted by name
    for_each_member([&](std::string_view name, auto field, auto) { out[std::string(name)] = value_of(settings.*field); });
    return out;
}

json::Read<Settings> read_settings(const nlohmann::json& value) {
    if (value.is_object()) {
        // Keys that are not in the list are ignored here; a patch rejects them.
        return read_members([&](std::size_t, std::string_view name) -> const nlohmann::json* {
            const auto it = value.find(name);
            return it == value.end() ? nullptr : &*it;
        });
    }
    if (value.is_array()) {
        // In an array, the folder at index 9 may be null but must be present, since all 11
        // elements are required.
        if (value.size() != kSettingsMembers) {
            return json::read_failure(
                fmt::format("invalid length {}, expected struct Settings with {} elements", value.size(), kSettingsMembers));
        }
        return read_members([&](std::size_t index, std::string_view) { return &value[index]; });
    }
    return json::read_failure(json::invalid_type(value, "struct Settings"));
}

json::Read<SettingsPatch> read_settings_patch(const nlohmann::json& value) {
    if (value.is_object()) {
        // Every key is checked before any value is read. civitaiFavoritesDir counts as unknown, as
        // it has no patch field.
        for (const auto& [key, member] : value.items()) {
            bool known = false;
            for_each_member([&](std::string_view name, auto, auto patch_field) {
                if constexpr (!std::is_null_pointer_v<decltype(patch_field)>) known = known || name == key;
            });
            if (!known) {
                return json::read_failure(fmt::format("unknown field `{}`, expected one of {}", key, patch_member_list()));
            }
        }
        return read_patch_members([&](std::size_t, std::string_view name) -> const nlohmann::json* {
            const auto it = value.find(name);
            return it == value.end() ? nullptr : &*it;
        });
    }
    if (value.is_array()) {
        if (value.size() != kPatchMembers) {
            return json::read_failure(fmt::format("invalid length {}, expected struct SettingsPatch with {} elements",
                                                  value.size(), kPatchMembers));
        }
        return read_patch_members([&](std::size_t index, std::string_view) { return &value[index]; });
    }
    return json::read_failure(json::invalid_type(value, "struct SettingsPatch"));
}

}  // namespace quorvane_lib::settings
