#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string_view>

#include "json/read.hpp"

namespace quorvane_lib::settings {

// The five string enumerations of the settings. The stored values and their order are
// fixed; each is written in JSON as its wire name.
enum class ThemePreference : std::uint8_t { System = 0, Dark = 1, Light = 2 };
enum class LanguagePreference : std::uint8_t { System = 0, ZhCn = 1, En = 2, Ja = 3 };
enum class VideoPlayback : std::uint8_t { Autoplay = 0, Hover = 1, Poster = 2 };
enum class CivitaiPeriod : std::uint8_t { Day = 0, Week = 1, Month = 2, Year = 3, AllTime = 4 };
enum class CivitaiSort : std::uint8_t { MostReactions = 0, MostComments = 1, MostCollected = 2, Newest = 3, Oldest = 4 };

std::string_view wire_name(ThemePreference value);
std::string_view wire_name(LanguagePreference value);
std::string_view wire_name(VideoPlayback value);
std::string_view wire_name(CivitaiPeriod value);
std::string_view wire_name(CivitaiSort value);

// Reads one of the enumerations from a JSON string: exactly one of its wire names,
// case-sensitive. Defined for the five enumerations above.
template <typename Preference>
json::Read<Preference> read_preference(const nlohmann::json& value);

}  // namespace quorvane_lib::settings
