/*
 * Checks the application menu model built from each language's messages, and what installing it
 * does when the desktop refuses. The first test renders each submenu as one text line through
 * lines() and compares the lines per locale, then checks that the actions behind the entries match
 * across languages. The second test drives build_app_menu on the headless desktop. A refused
 * rebuild returns a Platform error worded in the new language and leaves the menu already
 * installed, and a rebuild after the failures are cleared installs the new one. The current locale
 * is set back to English at the end, so the next test starts from it.
 */
#include <gtest/gtest.h>

#include "app/app_menu.hpp"
#include "framework/headless/app.hpp"
#include "i18n/locale.hpp"

namespace quorvane_lib::app {
namespace {

using framework::headless::HeadlessDesktop;

// One line per submenu: its id and label, then its entries ("-" for a separator).
std::vector<std::string> lines(const framework::MenuBar& menu) {
    std::vector<std::string> out;
    for (const auto& submenu : menu.submenus) {
        std::string line = submenu.id + " " + submenu.label + ":";
        // An entry with no action is written as "-", which is how separators appear; the English
        // app submenu, for example, reads "About Quorvane | - | Services | - | ...".
        for (const auto& entry : submenu.entries) line += " " + (entry.action ? entry.label : "-") + " |";
        out.push_back(line);
    }
    return out;
}

TEST(AppMenu, LabelsInEachLanguage) {
    struct Case {
        i18n::Locale locale;
        std::vector<std::string> menu;
    } cases[] = {
        {i18n::Locale::En,
         {"app Quorvane: About Quorvane | - | Services | - | Hide Quorvane | Hide Others | Show All | - | Quit Quorvane |",
          "file File: Close Window |", "edit Edit: Undo | Redo | - | Cut | Copy | Paste | Select All |",
          "view View: Enter Full Screen |", "window Window: Minimize | Zoom | - | Close Window |", "help Help:"}},
        {i18n::Locale::ZhCn,
         {"app Quorvane: 关于 Quorvane | - | 服务 | - | 隐藏 Quorvane | 隐藏其他 | 全部显示 | - | 退出 Quorvane |",
          "file 文件: 关闭窗口 |", "edit 编辑: 撤销 | 重做 | - | 剪切 | 拷贝 | 粘贴 | 全选 |", "view 显示: 进入全屏幕 |",
          "window 窗口: 最小化 | 缩放 | - | 关闭窗口 |", "help 帮助:"}},
        {i18n::Locale::Ja,
         {"app Quorvane: Quorvane について | - | サービス | - | Quorvane を隠す | ほかを隠す | すべてを表示 | - | Quorvane を終了 |",
          "file ファイル: ウインドウを閉じる |", "edit 編集: 取り消す | やり直す | - | カット | コピー | ペースト | すべてを選択 |",
          "view 表示: フルスクリーンにする |", "window ウインドウ: しまう | 拡大／縮小 | - | ウインドウを閉じる |", "help ヘルプ:"}},
    };
    for (const auto& c : cases) {
        const auto menu = app_menu_model(i18n::messages_for(c.locale));
        EXPECT_EQ(lines(menu), c.menu) << i18n::locale::debug_name(c.locale);
        // The about information is the same in every language: the name and version, with nothing
        // else filled in.
        EXPECT_EQ(menu.about, (framework::AboutInfo{"Quorvane", "1.0.0", std::nullopt, {}}));
    }
    // The actions behind the entries do not depend on the language.
    const auto en = app_menu_model(i18n::messages_for(i18n::Locale::En));
    const auto ja = app_menu_model(i18n::messages_for(i18n::Locale::Ja));
    // Walks ja by en's sizes, so it relies on both models having the same submenus and entry
    // counts, which the per-language line comparison above already pins down.
    for (std::size_t s = 0; s < en.submenus.size(); ++s)
        for (std::size_t e = 0; e < en.submenus[s].entries.size(); ++e)
            EXPECT_EQ(en.submenus[s].entries[e].action, ja.submenus[s].entries[e].action);
    EXPECT_EQ(en.submenus[0].entries.back().action, framework::MenuAction::Quit);
}

TEST(AppMenu, ARefusedRebuildKeepsTheMenuInPlace) {
    framework::Builder builder;
    auto h = framework::headless::build(builder);
    ASSERT_TRUE(h);
    auto& desktop = h->backend->desktop();

    i18n::set_current(i18n::Locale::En);
    ASSERT_TRUE(build_app_menu(h->app));
    const auto english = desktop.menu();
    EXPECT_EQ(english, app_menu_model(i18n::messages_for(i18n::Locale::En)));

    i18n::set_current(i18n::Locale::Ja);
    // The failure is armed after the switch to Japanese, so the error text expected below comes
    // from the Japanese messages.
    desktop.fail(HeadlessDesktop::Service::Menu, "menu refused");
    auto refused = build_app_menu(h->app);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), AppError(AppErrorCode::Platform, i18n::messages_for(i18n::Locale::Ja).err_platform("menu refused")));
    // The desktop still shows the English menu: a refused install neither clears it nor replaces
    // part of it.
    EXPECT_EQ(desktop.menu(), english);

    desktop.clear_failures();
    ASSERT_TRUE(build_app_menu(h->app));
    EXPECT_EQ(desktop.menu(), app_menu_model(i18n::messages_for(i18n::Locale::Ja)));
    // Two installs, not three: the refused attempt is not counted.
    EXPECT_EQ(desktop.menu_installs(), 2);
    i18n::set_current(i18n::Locale::En);
}

}  // namespace
}  // namespace quorvane_lib::app
