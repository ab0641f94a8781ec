/*
 * Checks the settings model without a database: a parametrized table runs JSON patch texts through
 * json::parse and read_settings_patch, then with_patch on a default Settings, and sorts each case
 * into a read failure, a validation failure or an applied result. Other tests pin the wire JSON of
 * the defaults, both in member order and as the key-sorted object, the wire name of every
 * preference enum, and read_settings on full objects, arrays and malformed input. Expected
 * messages come from the current locale through helper functions, so they follow whatever language
 * is set when a case runs.
 */
#include <gtest/gtest.h>

#include <functional>

#include "i18n/locale.hpp"
#include "i18n/messages.hpp"
#include "json/parse.hpp"
#include "settings/settings.hpp"

namespace quorvane_lib::settings {
namespace {

// Functions rather than strings because the table is built before any test runs, while the message
// must come from i18n::current() at check time.
std::string width_error() { return i18n::current().err_column_width_range(100, 600); }
std::string level_error() { return std::string(i18n::current().no_content_rating()); }

// Applied: with_patch succeeds; Unreadable: reading the patch fails; Invalid: it reads, but
// with_patch returns an AppError.
enum class Outcome { Applied, Unreadable, Invalid };

struct PatchCase {
    const char* patch;
    Outcome outcome;
    std::function<void(Settings&)> change;         // Applied: how the defaults change
    std::function<std::string()> message = {};     // Unreadable: part of the reader's text; Invalid: the message
};

// Names each parametrized case by its patch text in gtest output.
void PrintTo(const PatchCase& c, std::ostream* out) { *out << c.patch; }

class PatchTable : public ::testing::TestWithParam<PatchCase> {};

TEST_P(PatchTable, AppliesValidatesOrRefuses) {
    const PatchCase& c = GetParam();
    const Settings current;
    // and_then calls read_settings_patch only when parsing succeeded, so an error from either
    // stage ends up in patch.error().
    auto patch = json::parse(c.patch).and_then(read_settings_patch);
    if (c.outcome == Outcome::Unreadable) {
        ASSERT_FALSE(patch);
        // Only a substring of the reader's message is required, not the whole text.
        EXPECT_NE(patch.error().find(c.message()), std::string::npos) << patch.error();
        return;
    }
    ASSERT_TRUE(patch) << patch.error();
    auto next = current.with_patch(*patch);
    EXPECT_EQ(current, Settings{});  // the current value is never changed
    if (c.outcome == Outcome::Invalid) {
        ASSERT_FALSE(next);
        EXPECT_EQ(next.error(), AppError(AppErrorCode::InvalidInput, c.message()));
        return;
    }
    ASSERT_TRUE(next) << next.error();
    Settings expected;
    // Cases that set nothing pass kUnchanged, leaving expected at the defaults.
    if (c.change) c.change(expected);
    EXPECT_EQ(*next, expected);
}

const auto kUnchanged = [](Settings&) {};

// Boundaries on both sides: width accepts 100 and 600 and refuses 99 and 601; level accepts 1 and
// 31 and refuses 0 and 32. A null member counts as absent. The array form is positional with ten
// slots. Reader failures cover unknown and duplicate keys, the favourites folder, fractions,
// negatives, 4294967296 (one past the 32-bit unsigned range), 256 for a u8, wrong letter case in
// variants, a wrong element count and a non-object.
INSTANTIATE_TEST_SUITE_P(
    Settings, PatchTable,
    ::testing::Values(
        PatchCase{R"({"minColumnWidth":99})", Outcome::Invalid, {}, width_error},
        PatchCase{R"({"minColumnWidth":100})", Outcome::Applied, [](Settings& s) { s.min_column_width = 100; }},
        PatchCase{R"({"minColumnWidth":600})", Outcome::Applied, [](Settings& s) { s.min_column_width = 600; }},
        PatchCase{R"({"minColumnWidth":601})", Outcome::Invalid, {}, width_error},
        PatchCase{R"({"civitaiBrowsingLevel":0})", Outcome::Invalid, {}, level_error},
        PatchCase{R"({"civitaiBrowsingLevel":1})", Outcome::Applied, [](Settings& s) { s.civitai_browsing_level = 1; }},
        PatchCase{R"({"civitaiBrowsingLevel":31})", Outcome::Applied, [](Settings& s) { s.civitai_browsing_level = 31; }},
        PatchCase{R"({"civitaiBrowsingLevel":32})", Outcome::Invalid, {}, level_error},
        // Both wrong, in either order of the members: the width is reported.
        PatchCase{R"({"minColumnWidth":99,"civitaiBrowsingLevel":0})", Outcome::Invalid, {}, width_error},
        PatchCase{R"({"civitaiBrowsingLevel":0,"minColumnWidth":601})", Outcome::Invalid, {}, width_error},
        PatchCase{R"({"theme":null})", Outcome::Applied, kUnchanged},
        PatchCase{R"({})", Outcome::Applied, kUnchanged},
        PatchCase{R"({"theme":"dark","language":"zh-CN","tileGap":true,"libraryVideoPlayback":"hover",)"
                  R"("civitaiVideoPlayback":"poster","civitaiPeriod":"allTime","civitaiSort":"oldest",)"
                  R"("desktopBackgroundOnStartup":true})",
                  Outcome::Applied,
                  [](Settings& s) {
                      // Eight members changed in one patch; only width and level, which have their
                      // own range cases, are left out.
                      s.theme = ThemePreference::Dark;
                      s.language = LanguagePreference::ZhCn;
                      s.tile_gap = true;
                      s.library_video_playback = VideoPlayback::Hover;
                      s.civitai_video_playback = VideoPlayback::Poster;
                      s.civitai_period = CivitaiPeriod::AllTime;
                      s.civitai_sort = CivitaiSort::Oldest;
                      s.desktop_background_on_startup = true;
                  }},
        PatchCase{R"([null,"en",null,300,null,null,null,null,null,null])", Outcome::Applied,
                  [](Settings& s) {
                      // Slot two is language and slot four is minColumnWidth, matching the wire
                      // order of the members.
                      s.language = LanguagePreference::En;
                      s.min_column_width = 300;
                  }},
        PatchCase{R"({"civitaiFavoritesDir":"/tmp"})", Outcome::Unreadable, {},
                  [] { return std::string("unknown field `civitaiFavoritesDir`"); }},
        PatchCase{R"({"colour":"red"})", Outcome::Unreadable, {}, [] { return std::string("unknown field `colour`"); }},
        PatchCase{R"({"theme":"dark","theme":"light"})", Outcome::Unreadable, {},
                  [] { return std::string("duplicate field `theme`"); }},
        PatchCase{R"({"minColumnWidth":280.0})", Outcome::Unreadable, {},
                  [] { return std::string("floating point `280.0`"); }},
        PatchCase{R"({"minColumnWidth":-1})", Outcome::Unreadable, {}, [] { return std::string("integer `-1`"); }},
        PatchCase{R"({"minColumnWidth":4294967296})", Outcome::Unreadable, {},
                  [] { return std::string("integer `4294967296`"); }},
        PatchCase{R"({"civitaiBrowsingLevel":256})", Outcome::Unreadable, {}, [] { return std::string("expected u8"); }},
        PatchCase{R"({"language":"zh-cn"})", Outcome::Unreadable, {},
                  [] { return std::string("unknown variant `zh-cn`"); }},
        PatchCase{R"({"theme":"Dark"})", Outcome::Unreadable, {}, [] { return std::string("unknown variant `Dark`"); }},
        PatchCase{R"({"tileGap":1})", Outcome::Unreadable, {}, [] { return std::string("tileGap: invalid type"); }},
        PatchCase{R"([null,null,null,null,null,null,null,null,null])", Outcome::Unreadable, {},
                  [] { return std::string("invalid length 9, expected struct SettingsPatch with 10 elements"); }},
        PatchCase{R"("dark")", Outcome::Unreadable, {}, [] { return std::string("expected struct SettingsPatch"); }}));

// to_json_text keeps member order with all 11 members, including the null folder; to_sorted_object
// orders keys alphabetically.
TEST(SettingsJson, DefaultsInWireOrderAndSortedForTheRows) {
    EXPECT_EQ(to_json_text(Settings{}),
              R"({"theme":"system","language":"system","tileGap":false,"minColumnWidth":280,)"
              R"("libraryVideoPlayback":"autoplay","civitaiVideoPlayback":"autoplay","civitaiPeriod":"month",)"
              R"("civitaiSort":"mostReactions","civitaiBrowsingLevel":3,"civitaiFavoritesDir":null,)"
              R"("desktopBackgroundOnStartup":false})");
    EXPECT_EQ(to_sorted_object(Settings{}).dump(),
              R"({"civitaiBrowsingLevel":3,"civitaiFavoritesDir":null,"civitaiPeriod":"month",)"
              R"("civitaiSort":"mostReactions","civitaiVideoPlayback":"autoplay","desktopBackgroundOnStartup":false,)"
              R"("language":"system","libraryVideoPlayback":"autoplay","minColumnWidth":280,"theme":"system",)"
              R"("tileGap":false})");
    // The defaults themselves pass validation.
    EXPECT_TRUE(Settings{}.validate());
}

TEST(SettingsJson, EveryPreferenceRoundTripsThroughItsWireName) {
    // Generic lambda: Preference is deduced from the enum passed, so one helper checks writing and
    // reading for every type.
    const auto round_trip = [](auto value, std::string_view name) {
        using Preference = decltype(value);
        EXPECT_EQ(wire_name(value), name);
        EXPECT_EQ(read_preference<Preference>(nlohmann::json(name)).value(), value) << name;
    };
    round_trip(ThemePreference::System, "system");
    round_trip(ThemePreference::Dark, "dark");
    round_trip(ThemePreference::Light, "light");
    round_trip(LanguagePreference::System, "system");
    round_trip(LanguagePreference::ZhCn, "zh-CN");
    round_trip(LanguagePreference::En, "en");
    round_trip(LanguagePreference::Ja, "ja");
    round_trip(VideoPlayback::Autoplay, "autoplay");
    round_trip(VideoPlayback::Hover, "hover");
    round_trip(VideoPlayback::Poster, "poster");
    round_trip(CivitaiPeriod::Day, "day");
    round_trip(CivitaiPeriod::Week, "week");
    round_trip(CivitaiPeriod::Month, "month");
    round_trip(CivitaiPeriod::Year, "year");
    round_trip(CivitaiPeriod::AllTime, "allTime");
    round_trip(CivitaiSort::MostReactions, "mostReactions");
    round_trip(CivitaiSort::MostComments, "mostComments");
    round_trip(CivitaiSort::MostCollected, "mostCollected");
    round_trip(CivitaiSort::Newest, "newest");
    round_trip(CivitaiSort::Oldest, "oldest");
}

TEST(SettingsJson, ReadingSettings) {
    Settings changed;
    changed.theme = ThemePreference::Light;
    changed.min_column_width = 4000000000u;  // reading does not validate
    // Quotes, a backslash and non-ASCII text check escaping in both writers.
    changed.civitai_favorites_dir = "/home/u/\"Fav\" \\ 收藏";
    struct Case {
        std::string text;
        std::optional<Settings> expected;  // none: refused
        std::string error = {};
    } cases[] = {
        {to_json_text(changed), changed},
        {to_sorted_object(changed).dump(), changed},
        // The folder may be missing (null); other members are skipped.
        {R"({"theme":"system","language":"system","tileGap":false,"minColumnWidth":280,)"
         R"("libraryVideoPlayback":"autoplay","civitaiVideoPlayback":"autoplay","civitaiPeriod":"month",)"
         R"("civitaiSort":"mostReactions","civitaiBrowsingLevel":3,"desktopBackgroundOnStartup":false,"x":1})",
         Settings{}},
        {R"(["system","system",false,280,"autoplay","autoplay","month","mostReactions",3,null,false])", Settings{}},
        {R"(["system","system",false,280,"autoplay","autoplay","month","mostReactions",3,null])", std::nullopt,
         "invalid length 10, expected struct Settings with 11 elements"},
        {R"({"theme":"system"})", std::nullopt, "missing field `language`"},
        {R"(42)", std::nullopt, "invalid type: integer `42`, expected struct Settings"},
    };
    // Both writers' output reads back. An object needs every member except the folder and ignores
    // extras such as x. An array must have all 11 positions. A bare number is refused with the
    // exact text given.
    for (const auto& c : cases) {
        auto read = json::parse(c.text).and_then(read_settings);
        if (c.expected) {
            ASSERT_TRUE(read) << c.text << ": " << read.error();
            EXPECT_EQ(*read, *c.expected) << c.text;
        } else {
            ASSERT_FALSE(read) << c.text;
            EXPECT_EQ(read.error(), c.error);
        }
    }
    // null stands only for the folder.
    auto with_null = to_sorted_object(Settings{});
    // tileGap set to null is enough for read_settings to refuse the whole object.
    with_null["tileGap"] = nullptr;
    EXPECT_FALSE(read_settings(with_null));
}

}  // namespace
}  // namespace quorvane_lib::settings
