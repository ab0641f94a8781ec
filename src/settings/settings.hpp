#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>

#include "error/result.hpp"
#include "json/read.hpp"
#include "settings/preferences.hpp"

namespace quorvane_lib::settings {

struct SettingsPatch;

// The user's eleven preferences. Every Settings the store holds passes validate().
struct Settings {
    ThemePreference theme = ThemePreference::System;
    LanguagePreference language = LanguagePreference::System;
    bool tile_gap = false;
    std::uint32_t min_column_width = 280;  // pixels, 100 to 600
    VideoPlayback library_video_playback = VideoPlayback::Autoplay;
    VideoPlayback civitai_video_playback = VideoPlayback::Autoplay;
    CivitaiPeriod civitai_period = CivitaiPeriod::Month;
    CivitaiSort civitai_sort = CivitaiSort::MostReactions;
    std::uint8_t civitai_browsing_level = 3;  // bit set of content ratings, 1 to 31
    std::optional<std::string> civitai_favorites_dir;  // none: the default favourites folder
    bool desktop_background_on_startup = false;

    // A copy with every member the patch carries replaced, validated.
    Result<Settings> with_patch(const SettingsPatch& patch) const;
    // The column width first, then the browsing level; the first failure is returned.
    Result<void> validate() const;

    friend bool operator==(const Settings&, const Settings&) = default;
};

// A partial update as the page sends it: every member but the favourites folder, which
// changes only through its own operation. An empty member keeps the current value.
struct SettingsPatch {
    std::optional<ThemePreference> theme;
    std::optional<LanguagePreference> language;
    std::optional<bool> tile_gap;
    std::optional<std::uint32_t> min_column_width;
    std::optional<VideoPlayback> library_video_playback;
    std::optional<VideoPlayback> civitai_video_playback;
    std::optional<CivitaiPeriod> civitai_period;
    std::optional<CivitaiSort> civitai_sort;
    std::optional<std::uint8_t> civitai_browsing_level;
    std::optional<bool> desktop_background_on_startup;

    friend bool operator==(const SettingsPatch&, const SettingsPatch&) = default;
};

// The wire form: all eleven members in declaration order ("theme" first), the folder as
// a string or null. Used for the command answer, the change event and the boot payload.
nlohmann::ordered_json to_json(const Settings& settings);
std::string to_json_text(const Settings& settings);
// The same members as an object sorted by name: the form of the stored rows.
nlohmann::json to_sorted_object(const Settings& settings);

// Readers. Give them a value from json::parse, which has already refused duplicate
// members. Settings: members matched by name, others skipped, all required but the
// folder; or an array of the eleven values in order. SettingsPatch: only the ten
// member names, null or absent keeps the current value; or an array of ten values.
json::Read<Settings> read_settings(const nlohmann::json& value);
json::Read<SettingsPatch> read_settings_patch(const nlohmann::json& value);

}  // namespace quorvane_lib::settings
