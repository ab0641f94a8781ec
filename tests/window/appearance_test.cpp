/*
 * Tests how window colours follow the theme setting and the system theme, and how a language
 * change re-titles open windows, each time on a freshly started program over the headless backend.
 * A test changes the setting either through the settings store or through a page's settings_update
 * call. It then reads the backend's record of each window: the window's own theme, its native
 * background and its web view background. The refusal test makes one backend operation fail and
 * reads the appearance target's log lines to see which windows were skipped.
 */
#include "window/appearance.hpp"

#include <gtest/gtest.h>

#include "app/language.hpp"
#include "db/db.hpp"
#include "i18n/locale.hpp"
#include "i18n/messages.hpp"
#include "settings/store.hpp"
#include "support/started_program.hpp"
#include "window/carousel.hpp"

namespace quorvane_lib::window {
namespace {

using framework::Rgba;
using framework::Theme;
using framework::headless::Op;

// These are the exact RGBA backgrounds expected for the dark and the light look; both the window
// and its web view background are compared against them, so a palette change in the appearance
// code has to be made here too.
constexpr Rgba dark{11, 12, 14, 255};
constexpr Rgba light{246, 246, 247, 255};

// Stores the preference through the running program's settings store and database, so the next
// window created takes it; an ASSERT in this void helper ends only the helper, not the calling
// test.
void set_theme(const quorvane_test::StartedProgram& p, settings::ThemePreference theme) {
    settings::SettingsPatch patch;
    patch.theme = theme;
    ASSERT_TRUE(p.app().state<settings::store::SettingsStore>().update(p.app().state<db::Db>(), patch));
}

// window_theme is the window's own theme: Light or Dark under a fixed preference, and nullopt
// under System so that the window follows the system. For example, "system, dark to light" starts
// dark and turns light when the system changes, while the fixed preferences keep their colour.
TEST(Appearance, ANewWindowTakesThePreferenceAndFollowsTheSystemOnlyUnderSystem) {
    struct Case {
        const char* name;
        settings::ThemePreference preference;
        Theme system_at_start;
        std::optional<Theme> window_theme;
        Rgba at_start;
        Theme system_changes_to;
        Rgba after_change;
    } cases[] = {
        {"light", settings::ThemePreference::Light, Theme::Dark, Theme::Light, light, Theme::Dark, light},
        {"dark ignores a system change", settings::ThemePreference::Dark, Theme::Light, Theme::Dark, dark,
         Theme::Light, dark},
        {"system, dark to light", settings::ThemePreference::System, Theme::Dark, std::nullopt, dark,
         Theme::Light, light},
        {"system, light to dark", settings::ThemePreference::System, Theme::Light, std::nullopt, light,
         Theme::Dark, dark},
    };
    // Each case starts its own program so that no preference carries into the next case; the theme
    // is set before the carousel is shown because a window takes its look when it is created.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        quorvane_test::StartedProgram p;
        ASSERT_TRUE(p.start());
        set_theme(p, c.preference);
        p.backend().set_system_theme(c.system_at_start);
        ASSERT_TRUE(carousel::show(p.app()));
        auto w = p.backend().window("carousel");
        ASSERT_TRUE(w);
        EXPECT_EQ(w->theme, c.window_theme);
        EXPECT_EQ(w->background, c.at_start);
        EXPECT_EQ(w->webview_background, c.at_start);

        p.backend().set_system_theme(c.system_changes_to);
        w = p.backend().window("carousel");
        EXPECT_EQ(w->background, c.after_change);
        EXPECT_EQ(w->webview_background, c.after_change);
        EXPECT_EQ(w->theme, c.window_theme) << "the window's own theme is never touched by a system change";
    }
}

// The carousel is opened first, so that two windows exist when the theme setting changes.
TEST(Appearance, AThemeChangeRestylesEveryWindowAndARefusalOnlySkipsThatWindow) {
    quorvane_test::StartedProgram p;
    ASSERT_TRUE(p.start());
    ASSERT_TRUE(p.call("main", "carousel_open").ok);
    p.backend().set_system_theme(Theme::Dark);
    // The system is dark but the preference is light, so a light look on both windows shows that
    // the preference wins.
    ASSERT_TRUE(p.call("main", "settings_update", R"({"patch":{"theme":"light"}})").ok);
    for (const char* label : {"main", "carousel"}) {
        auto w = p.backend().window(label);
        EXPECT_EQ(w->theme, Theme::Light) << label;
        EXPECT_EQ(w->background, light) << label;
        EXPECT_EQ(w->webview_background, light) << label;
    }

    auto& log = quorvane_test::log_capture();
    log.clear();
    // Every web view background call is refused. apply_all under System still visits both windows
    // and logs one line for each, main first. The native background step, which comes before the
    // refused one, is still applied, and it is dark because the system is dark.
    p.backend().fail(Op::SetWebviewBackground, "web view gone");
    appearance::apply_all(p.app(), settings::ThemePreference::System);
    auto lines = log.lines("quorvane_lib::window::appearance");
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].message, "更新窗口 main 的外观失败：web view gone");
    EXPECT_EQ(lines[1].message, "更新窗口 carousel 的外观失败：web view gone");
    EXPECT_EQ(p.backend().window("carousel")->background, dark) << "the steps before the refusal were made";
}

TEST(Appearance, ALanguageChangeReTitlesTheOpenWindows) {
    quorvane_test::StartedProgram p;
    ASSERT_TRUE(p.start());
    // The language is switched before the carousel opens, so its first title comes from the zh-CN
    // messages; switching back to en must re-title both windows while they stay open.
    ASSERT_TRUE(p.call("main", "settings_update", R"({"patch":{"language":"zh-CN"}})").ok);
    ASSERT_TRUE(p.call("main", "carousel_open").ok);
    EXPECT_EQ(p.backend().window("carousel")->title,
              std::string(i18n::messages_for(i18n::Locale::ZhCn).carousel_title()));
    ASSERT_TRUE(p.call("main", "settings_update", R"({"patch":{"language":"en"}})").ok);
    EXPECT_EQ(p.backend().window("carousel")->title, "Carousel");
    EXPECT_EQ(p.backend().window("main")->title, "Quorvane");
    // And the native messages follow: an error made now is English.
    EXPECT_EQ(i18n::current_locale(), i18n::Locale::En);
}

}  // namespace
}  // namespace quorvane_lib::window
