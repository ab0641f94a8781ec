/*
 * Tests the tray in three layers. The first is the menu entries for each language and
 * desktop-background state, and the two icon bitmaps. The second is building the tray on a bare
 * headless app, relabelling it and handling refused services. The third is what choosing an item
 * does in a fully started program. labels() and logged() flatten menu entries and captured log
 * lines into strings for comparison. TrayActions starts the program, listens for main-navigate on
 * the main window and boots it, so each chosen item's effect can be read from delivered events,
 * windows and tray labels.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

#include "app/app_menu.hpp"
#include "app/run_events.hpp"
#include "app/tray.hpp"
#include "app/tray_icon.hpp"
#include "framework/headless/app.hpp"
#include "i18n/locale.hpp"
#include "support/log_capture.hpp"
#include "settings/store.hpp"
#include "support/started_program.hpp"

namespace quorvane_lib::app {
namespace {

using framework::headless::HeadlessDesktop;
using i18n::Locale;

constexpr std::string_view kTarget = "quorvane_lib::app::tray";

// A separator has an empty id and is shown as "-"; any other entry becomes "id: label".
std::vector<std::string> labels(const std::vector<framework::TrayEntry>& entries) {
    std::vector<std::string> out;
    for (const auto& entry : entries) out.push_back(entry.id.empty() ? "-" : entry.id + ": " + entry.label);
    return out;
}

// Lines at `level` or more severe (the file logger drops the tray's Debug lines anyway).
std::vector<std::string> logged(std::string_view target, logging::Level level = logging::Level::Info) {
    std::vector<std::string> out;
    // Uses level <= level, so a smaller level value means more severe; the Info default drops
    // Debug lines, and passing Debug keeps every line.
    for (const auto& line : quorvane_test::log_capture().lines(target))
        if (line.level <= level) out.push_back(std::string(logging::level_name(line.level)) + " " + line.message);
    return out;
}

TEST(TrayMenu, LabelsInEachLanguageAndTheFixedCivitaiItem) {
    struct Case {
        Locale locale;
        bool desktop_on;
        std::vector<std::string> menu;
    } cases[] = {
        {Locale::En, false,
         {"library: Library", "civitai: Civitai", "settings: Settings", "-", "carousel: Carousel",
          "desktop: Turn On Desktop Background", "-", "quit: Quit Quorvane"}},
        {Locale::En, true,
         {"library: Library", "civitai: Civitai", "settings: Settings", "-", "carousel: Carousel",
          "desktop: Turn Off Desktop Background", "-", "quit: Quit Quorvane"}},
        {Locale::ZhCn, false,
         {"library: 图库", "civitai: Civitai", "settings: 设置", "-", "carousel: 走马灯", "desktop: 打开桌面背景", "-",
          "quit: 退出 Quorvane"}},
        {Locale::Ja, true,
         {"library: ライブラリ", "civitai: Civitai", "settings: 設定", "-", "carousel: カルーセル",
          "desktop: デスクトップ背景をオフにする", "-", "quit: Quorvane を終了"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(labels(tray::menu_entries(i18n::messages_for(c.locale), c.desktop_on)), c.menu)
            << i18n::locale::debug_name(c.locale) << " " << c.desktop_on;
}

// Both icons are 36×36 RGBA, so 5184 bytes. Only the first channel is checked: 0 in the light icon
// and 255 in the dark one. The alpha channel matches byte for byte, and the opaque and clear pixel
// counts rule out a blank or fully filled image among the 1296 pixels.
TEST(TrayIcon, TwoPicturesOfOneShapeInBlackAndWhite) {
    const auto& light = tray_icon::for_light_panel();
    const auto& dark = tray_icon::for_dark_panel();
    ASSERT_EQ(light.size, 36);
    ASSERT_EQ(light.rgba.size(), 36u * 36u * 4u);
    std::size_t opaque = 0, clear = 0;
    for (std::size_t i = 0; i < light.rgba.size(); i += 4) {
        EXPECT_EQ(light.rgba[i], 0);
        EXPECT_EQ(dark.rgba[i], 255);
        EXPECT_EQ(light.rgba[i + 3], dark.rgba[i + 3]) << "the same shape";
        opaque += light.rgba[i + 3] == 255;
        clear += light.rgba[i + 3] == 0;
    }
    // A drawing, not a filled square nor nothing.
    EXPECT_GT(opaque, 150u);
    EXPECT_GT(clear, 400u);
}

class TrayCreation : public ::testing::Test {
protected:
    void SetUp() override {
        i18n::set_current(Locale::En);
        quorvane_test::log_capture().clear();
        // A bare headless app with no program setup, so only the tray module acts on it.
        framework::Builder builder;
        auto built = framework::headless::build(builder);
        ASSERT_TRUE(built);
        h = std::make_unique<framework::headless::HeadlessApp>(*built);
    }
    HeadlessDesktop& desktop() { return h->backend->desktop(); }
    std::unique_ptr<framework::headless::HeadlessApp> h;
};

// create_tray registers TrayItems and logs nothing. set_desktop_state relabels only the desktop
// item, and a refused relabel keeps the old text and logs one WARN line.
TEST_F(TrayCreation, TheTrayIsBuiltInTheCurrentLanguageWithTheDesktopItemOff) {
    ASSERT_TRUE(tray::create_tray(h->app));
    const auto tray = desktop().tray();
    ASSERT_TRUE(tray);
    EXPECT_EQ(tray->id, "main");
    EXPECT_EQ(tray->tooltip, "Quorvane");
    EXPECT_EQ(tray->entries, tray::menu_entries(i18n::messages_for(Locale::En), false));
    EXPECT_EQ(tray->for_light_panel.rgba, tray_icon::for_light_panel().rgba);
    EXPECT_EQ(tray->for_dark_panel.rgba, tray_icon::for_dark_panel().rgba);
    EXPECT_NE(h->app.try_state<tray::TrayItems>(), nullptr);
    EXPECT_TRUE(logged(kTarget).empty());

    // After the desktop background opened: only its item changes.
    tray::set_desktop_state(h->app, true);
    EXPECT_EQ(desktop().tray_label("desktop"), "Turn Off Desktop Background");
    desktop().fail(HeadlessDesktop::Service::TrayLabel, "label refused");
    tray::set_desktop_state(h->app, false);
    EXPECT_EQ(desktop().tray_label("desktop"), "Turn Off Desktop Background") << "a failed relabel keeps the old text";
    EXPECT_EQ(logged(kTarget), std::vector<std::string>{"WARN 更新托盘菜单失败：label refused"});
}

// Without a tray host, creation still succeeds, and the warning appears once even after
// refresh_labels runs again.
TEST_F(TrayCreation, WithoutATrayHostAWarningIsLoggedOnce) {
    desktop().set_tray_host_present(false);
    ASSERT_TRUE(tray::create_tray(h->app));
    tray::refresh_labels(h->app);
    EXPECT_EQ(logged(kTarget), std::vector<std::string>{"WARN 没有显示托盘图标的系统托盘，托盘菜单不可见"});
}

// A refused creation becomes a Platform error with the generic window-operation prefix, and
// TrayItems stays unregistered. Later relabel calls find no tray and log nothing.
TEST_F(TrayCreation, ARefusedTrayIsAPlatformErrorAndNothingIsRegistered) {
    desktop().fail(HeadlessDesktop::Service::TrayCreate, "no indicator");
    auto created = tray::create_tray(h->app);
    ASSERT_FALSE(created);
    EXPECT_EQ(created.error(), AppError(AppErrorCode::Platform, "Window or system operation failed: no indicator"));
    EXPECT_EQ(h->app.try_state<tray::TrayItems>(), nullptr);
    // Relabelling before a tray exists does nothing.
    tray::refresh_labels(h->app);
    tray::set_desktop_state(h->app, true);
    EXPECT_TRUE(logged(kTarget).empty());
}

// The tray of the started program, chosen as the user would.
class TrayActions : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(p.start());
        // Listens on the main window so that the main-navigate events sent by tray choices are
        // delivered and can be read by navigations().
        ASSERT_TRUE(p.call("main", "framework:event.listen", R"({"event":"main-navigate"})").ok);
        ASSERT_TRUE(p.call("main", "app_boot").ok);
        // Cleared after start-up, so logged() sees only lines caused by the test itself.
        quorvane_test::log_capture().clear();
    }
    void choose(const std::string& id) { p.backend().desktop().choose_tray_item(id); }
    std::vector<std::string> navigations() {
        // Queued events are flushed first; otherwise events from the latest choice may not be
        // delivered yet.
        p.app().flush_events();
        std::vector<std::string> out;
        for (const auto& d : p.backend().delivered("main"))
            if (d.event == "main-navigate") out.push_back(d.payload);
        return out;
    }
    quorvane_test::StartedProgram p;
};

// With main open, each section arrives as a JSON string payload. After main is closed, choosing
// library opens it again, and app_boot then reports "library" as the section. An unknown id
// changes nothing and only logs at Debug.
TEST_F(TrayActions, SectionsReachAnOpenMainWindowOrOpenIt) {
    choose("settings");
    choose("civitai");
    EXPECT_EQ(navigations(), (std::vector<std::string>{"\"settings\"", "\"civitai\""}));

    p.backend().user_close("main");
    ASSERT_FALSE(p.app().window("main"));
    choose("library");
    ASSERT_TRUE(p.app().window("main")) << "a closed main window opens";
    auto booted = p.call("main", "app_boot");
    ASSERT_TRUE(booted.ok);
    EXPECT_EQ(nlohmann::json::parse(booted.json)["section"], "library");

    choose("no-such-item");
    EXPECT_EQ(p.app().window_labels(), std::vector<std::string>{"main"}) << "an unknown id does nothing";
    EXPECT_TRUE(logged(kTarget).empty());
    EXPECT_EQ(logged(kTarget, logging::Level::Debug).back(), "DEBUG 托盘菜单：no-such-item");
}

// Each desktop choice toggles the desktop window, and the tray label follows. When window creation
// fails, exactly one ERROR line is logged and no window appears.
TEST_F(TrayActions, CarouselAndDesktopBackgroundFollowTheirItems) {
    choose("carousel");
    EXPECT_TRUE(p.app().window("carousel"));
    choose("desktop");
    EXPECT_TRUE(p.app().window("desktop"));
    EXPECT_EQ(p.backend().desktop().tray_label("desktop"), std::string(i18n::current().tray_desktop_background(true)));
    choose("desktop");
    EXPECT_FALSE(p.app().window("desktop"));
    EXPECT_EQ(p.backend().desktop().tray_label("desktop"), std::string(i18n::current().tray_desktop_background(false)));

    // A failing action is logged and nothing else happens.
    p.backend().fail(framework::headless::Op::Create, "no more windows");
    choose("desktop");
    EXPECT_FALSE(p.app().window("desktop"));
    const auto lines = logged(kTarget);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(lines[0].starts_with("ERROR 托盘操作失败：")) << lines[0];
}

TEST_F(TrayActions, QuitEndsTheLoopWhileClosingEveryWindowDoesNot) {
    // The event loop runs on another thread so the test can keep choosing items; run returns the
    // exit code checked below.
    auto ended = std::async(std::launch::async, [app = p.app()] { return app.run(on_run_event); });
    choose("carousel");
    for (const auto& label : p.app().window_labels()) p.backend().user_close(label);
    // Waiting 300 ms without the loop ending shows that closing every window leaves the program
    // running.
    EXPECT_EQ(ended.wait_for(std::chrono::milliseconds(300)), std::future_status::timeout) << "the program stays up";
    choose("quit");
    ASSERT_EQ(ended.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_EQ(ended.get(), 0);
}

// A login start with Japanese stored and the desktop background enabled opens only the desktop
// window. The tray comes up in Japanese with the desktop item already showing its "off" label, and
// the app menu matches the Japanese model.
TEST(TrayAtStart, ALoginStartThatOpensTheDesktopBackgroundLeavesItsItemOn) {
    quorvane_test::StartedProgram p;
    {
        // The stored settings of an earlier run: Japanese, desktop background at login.
        std::filesystem::create_directories(p.data_dir());
        auto db = db::Db::open(p.data_dir() / "library.sqlite3");
        ASSERT_TRUE(db);
        auto store = settings::store::SettingsStore::load(*db);
        ASSERT_TRUE(store);
        settings::SettingsPatch patch;
        patch.language = settings::LanguagePreference::Ja;
        patch.desktop_background_on_startup = true;
        ASSERT_TRUE(store->update(*db, patch));
    }
    ASSERT_TRUE(p.start({"quorvane", "--autostart"}));
    EXPECT_EQ(p.app().window_labels(), std::vector<std::string>{"desktop"});
    EXPECT_EQ(p.backend().desktop().tray_label("desktop"), "デスクトップ背景をオフにする");
    EXPECT_EQ(p.backend().desktop().tray_label("library"), "ライブラリ");
    EXPECT_EQ(p.backend().desktop().menu(), std::optional(app_menu_model(i18n::messages_for(Locale::Ja))));
    // The Japanese start changed the process's current locale, so it is set back to English for
    // later tests.
    i18n::set_current(Locale::En);
}

}  // namespace
}  // namespace quorvane_lib::app
