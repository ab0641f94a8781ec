/*
 * Tests how the interface language is chosen and applied. It checks which system tags map to a
 * locale, and reads the preferred-language list from the environment in a forked child. It also
 * checks what init_with_system_tags and apply_change do to the current locale, the recorded
 * override, the application menu, the tray labels and the window titles. LanguageTest builds a
 * fresh headless app for each test and resets the locale to English afterwards, so later tests
 * start from English.
 */
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include "app/app_menu.hpp"
#include "app/language.hpp"
#include "app/tray.hpp"
#include "framework/headless/app.hpp"
#include "i18n/locale.hpp"
#include "support/log_capture.hpp"

namespace quorvane_lib::app {
namespace {

using framework::headless::HeadlessDesktop;
using settings::LanguagePreference;
using i18n::Locale;

// Tags are tried in order and the first one that maps to a locale wins; otherwise the result is
// En. For example, fr-FR maps to nothing and ja-JP gives Ja, so en-US is never reached; zh_TW
// gives ZhCn; pt-BR and C map to nothing and fall back to En.
TEST(SystemLocale, FirstNameThatMapsElseEnglish) {
    struct Case {
        std::vector<std::string> tags;
        Locale locale;
    } cases[] = {
        {{"fr-FR", "ja-JP", "en-US"}, Locale::Ja},
        {{"zh_TW"}, Locale::ZhCn},
        {{"pt-BR"}, Locale::En},
        {{}, Locale::En},
        {{"C"}, Locale::En},
        {{"ja_JP.UTF-8", "ja_JP", "ja.UTF-8", "ja", "C"}, Locale::Ja},
        {{"de_DE.UTF-8", "de_DE", "de", "C"}, Locale::En},
        {{"", "EN_gb"}, Locale::En},
    };
    // Printing the tag list names the failing case, because several cases share an expected
    // locale.
    for (const auto& c : cases) EXPECT_EQ(language::detect_system_locale(c.tags), c.locale) << testing::PrintToString(c.tags);
}

// GLib's list and the locale found from it, read in a child process with the given environment,
// so the test changes nothing its own threads read.
std::string system_languages_with(const std::vector<std::pair<const char*, const char*>>& environment) {
    int pipe_ends[2];
    // The error text becomes the whole result, so the caller's string comparisons fail with a
    // readable value.
    if (::pipe(pipe_ends) != 0) return "no pipe";
    const pid_t child = ::fork();
    // Only the child changes its environment; clearing all four variables first means only the
    // case's own variables are seen.
    if (child == 0) {
        for (const char* name : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"}) ::unsetenv(name);
        for (const auto& [name, value] : environment) ::setenv(name, value, 1);
        std::string joined;
        // The result is each preferred name followed by a comma, then the detected locale's debug
        // name; for example LANGUAGE=fr:ja gives "fr,ja,C,Ja".
        for (const auto& name : language::preferred_languages()) joined += name + ",";
        joined += i18n::locale::debug_name(language::detect_system_locale(language::preferred_languages()));
        (void)!::write(pipe_ends[1], joined.data(), joined.size());
        ::_exit(0);
    }
    ::close(pipe_ends[1]);
    std::string out;
    char buffer[512];
    // Reads until end-of-file (0) or an error (-1), since the child's output may arrive in several
    // pieces.
    for (ssize_t n; (n = ::read(pipe_ends[0], buffer, sizeof buffer)) > 0;) out.append(buffer, static_cast<std::size_t>(n));
    ::close(pipe_ends[0]);
    ::waitpid(child, nullptr, 0);
    return out;
}

TEST(SystemLocale, PreferredLanguagesComeFromTheEnvironmentInGlibsOrder) {
    // LANGUAGE's colon-separated entries come first, and the list ends with C.
    EXPECT_EQ(system_languages_with({{"LANGUAGE", "fr:ja"}, {"LC_ALL", "ja_JP.UTF-8"}}), "fr,ja,C,Ja");
    const auto plain_c = system_languages_with({{"LC_ALL", "C"}});
    EXPECT_TRUE(plain_c.starts_with("C,") && plain_c.ends_with(",En")) << plain_c << ": C maps to nothing";
    // The first 11 characters are exactly "zh_CN.UTF-8", so the LANG value heads the list.
    EXPECT_EQ(system_languages_with({{"LANG", "zh_CN.UTF-8"}}).substr(0, 11), "zh_CN.UTF-8");
    EXPECT_TRUE(system_languages_with({{"LANG", "zh_CN.UTF-8"}}).ends_with(",C,ZhCn"));
}

class LanguageTest : public ::testing::Test {
protected:
    // The table test calls SetUp again for each case, which clears the captured log and replaces h
    // with a newly built app.
    void SetUp() override {
        quorvane_test::log_capture().clear();
        framework::Builder builder;
        auto built = framework::headless::build(builder);
        ASSERT_TRUE(built);
        h = std::make_unique<framework::headless::HeadlessApp>(*built);
    }
    // The current locale is set through a free function and outlives the app, so it is reset for
    // the next test.
    void TearDown() override { i18n::set_current(Locale::En); }
    HeadlessDesktop& desktop() { return h->backend->desktop(); }
    // nullopt means no override is recorded, which is what the System preference leaves.
    std::optional<std::string> override_tag() { return h->app.state<language::LanguageOverride>().tag(); }
    // Formats each captured line as "LEVEL message" so it can be compared as plain text.
    std::vector<std::string> lines(std::string_view target) {
        std::vector<std::string> out;
        for (const auto& line : quorvane_test::log_capture().lines(target))
            out.push_back(std::string(logging::level_name(line.level)) + " " + line.message);
        return out;
    }
    void open_window(const std::string& label, const std::string& title) {
        framework::WindowSpec spec;
        spec.label = label;
        spec.title = title;
        ASSERT_TRUE(h->app.create_window(spec));
    }

    std::unique_ptr<framework::headless::HeadlessApp> h;
};

TEST_F(LanguageTest, InitAppliesThePreferenceAndRecordsTheOverride) {
    struct Case {
        LanguagePreference preference;
        Locale current;
        std::optional<std::string> tag;
    } cases[] = {
        {LanguagePreference::System, Locale::En, std::nullopt},
        {LanguagePreference::ZhCn, Locale::ZhCn, "zh-Hans"},
        {LanguagePreference::En, Locale::En, "en"},
        {LanguagePreference::Ja, Locale::Ja, "ja"},
    };
    for (const auto& c : cases) {
        // A fresh app per case keeps one case's override and system locale from leaking into the
        // next.
        SetUp();
        // pt-BR maps to nothing and en_US gives En, so the system locale is En in every case.
        language::init_with_system_tags(h->app, c.preference, {"pt-BR", "en_US"});
        EXPECT_EQ(i18n::current_locale(), c.current);
        EXPECT_EQ(h->app.state<i18n::SystemLocale>().locale, Locale::En);
        EXPECT_EQ(override_tag(), c.tag);
    }
    // Each SetUp cleared the log, so only the last case (Ja) is left; its line names both the
    // interface locale and the system one.
    EXPECT_EQ(lines("quorvane_lib::app::language").back(), "INFO 界面语言：Ja（系统语言 En）");
}

TEST_F(LanguageTest, AChangeRelabelsTheTrayRebuildsTheMenuAndRetitlesOnlyTheSecondaryWindows) {
    language::init_with_system_tags(h->app, LanguagePreference::System, {"en_US"});
    ASSERT_TRUE(build_app_menu(h->app));
    ASSERT_TRUE(tray::create_tray(h->app));
    open_window("main", "Quorvane");
    open_window("carousel", "Carousel");
    open_window("desktop", "Desktop Background");

    // The language stays English: the override is written, nothing else happens.
    language::apply_change(h->app, LanguagePreference::En);
    EXPECT_EQ(override_tag(), "en");
    // Still one menu install, the one made by build_app_menu: a change that keeps English does not
    // reinstall the menu.
    EXPECT_EQ(desktop().menu_installs(), 1);

    language::apply_change(h->app, LanguagePreference::Ja);
    EXPECT_EQ(i18n::current_locale(), Locale::Ja);
    EXPECT_EQ(desktop().menu(), app_menu_model(i18n::messages_for(Locale::Ja)));
    EXPECT_EQ(desktop().tray_label("library"), "ライブラリ");
    // The Civitai label is the same in every locale.
    EXPECT_EQ(desktop().tray_label("civitai"), "Civitai");
    // The label takes its turn-off form because the desktop window is open.
    EXPECT_EQ(desktop().tray_label("desktop"), "デスクトップ背景をオフにする") << "the desktop background is open";
    // The main window keeps its title; only the secondary windows are retitled.
    EXPECT_EQ(h->backend->window("main")->title, "Quorvane");
    EXPECT_EQ(h->backend->window("carousel")->title, std::string(i18n::messages_for(Locale::Ja).carousel_title()));
    EXPECT_EQ(h->backend->window("desktop")->title, std::string(i18n::messages_for(Locale::Ja).desktop_title()));

    // "system" is the language found at start-up.
    language::apply_change(h->app, LanguagePreference::System);
    EXPECT_EQ(i18n::current_locale(), Locale::En);
    EXPECT_EQ(override_tag(), std::nullopt);
    EXPECT_EQ(desktop().tray_label("desktop"), "Turn Off Desktop Background");
}

TEST_F(LanguageTest, ARefusedMenuRebuildIsLoggedAndTheRestStillFollows) {
    language::init_with_system_tags(h->app, LanguagePreference::En, {});
    ASSERT_TRUE(build_app_menu(h->app));
    ASSERT_TRUE(tray::create_tray(h->app));
    // Every later menu install and tray relabel fails with these messages.
    desktop().fail(HeadlessDesktop::Service::Menu, "menu refused");
    desktop().fail(HeadlessDesktop::Service::TrayLabel, "label refused");
    // Clearing here keeps only the lines logged by apply_change.
    quorvane_test::log_capture().clear();
    language::apply_change(h->app, LanguagePreference::ZhCn);
    EXPECT_EQ(i18n::current_locale(), Locale::ZhCn);
    EXPECT_EQ(desktop().menu(), app_menu_model(i18n::messages_for(Locale::En))) << "the old menu stays";
    EXPECT_EQ(lines("quorvane_lib::app::language"), std::vector<std::string>{"WARN 更新应用菜单失败：窗口或系统操作失败：menu refused"});
    // Five tray lines are expected: a failed item does not stop the remaining items from being
    // relabelled.
    EXPECT_EQ(lines("quorvane_lib::app::tray").size(), 5u) << "each item's failure is logged, and the next is still tried";
}

}  // namespace
}  // namespace quorvane_lib::app
