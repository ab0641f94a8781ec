/*
 * Builds the application's menu bar from translated labels and installs it through the framework.
 * app_menu_model only assembles data: six submenus in a fixed order, each entry an action paired
 * with its label, empty entries as dividers, and the about data. build_app_menu takes the current
 * language's messages, hands the model to install_menu and turns a platform refusal into an
 * AppError.
 */
#include "app/app_menu.hpp"

#include "config/identity.hpp"
#include "i18n/locale.hpp"

namespace quorvane_lib::app {

framework::MenuBar app_menu_model(const i18n::Messages& m) {
    using framework::MenuAction;
    using framework::MenuEntry;
    // Each entry copies its label into a string of its own, so the model does not refer back into
    // the messages it was built from.
    const auto item = [](MenuAction action, std::string_view label) { return MenuEntry{action, std::string(label)}; };
    // The default entry is placed between groups as a divider and reused at every such place.
    const MenuEntry separator{};
    framework::MenuBar menu;
    menu.submenus = {
        {"app",
         std::string(config::kProductName),
         {item(MenuAction::About, m.menu_about()), separator, item(MenuAction::Services, m.menu_services()), separator,
          item(MenuAction::Hide, m.menu_hide()), item(MenuAction::HideOthers, m.menu_hide_others()),
          item(MenuAction::ShowAll, m.menu_show_all()), separator, item(MenuAction::Quit, m.menu_quit())}},
        {"file", std::string(m.menu_file()), {item(MenuAction::CloseWindow, m.menu_close_window())}},
        {"edit",
         std::string(m.menu_edit()),
         {item(MenuAction::Undo, m.menu_undo()), item(MenuAction::Redo, m.menu_redo()), separator,
          item(MenuAction::Cut, m.menu_cut()), item(MenuAction::Copy, m.menu_copy()), item(MenuAction::Paste, m.menu_paste()),
          item(MenuAction::SelectAll, m.menu_select_all())}},
        {"view", std::string(m.menu_view()), {item(MenuAction::FullScreen, m.menu_enter_full_screen())}},
        {std::string(framework::kWindowMenuId),
         std::string(m.menu_window()),
         {item(MenuAction::Minimize, m.menu_minimize()), item(MenuAction::Zoom, m.menu_zoom()), separator,
          item(MenuAction::CloseWindow, m.menu_close_window())}},
        {std::string(framework::kHelpMenuId), std::string(m.menu_help()), {}},
    };
    // The configuration names neither a legal notice nor a publisher.
    menu.about = {std::string(config::kProductName), std::string(config::kVersion), std::nullopt, {}};
    return menu;
}

Result<void> build_app_menu(const framework::AppHandle& app) {
    auto installed = framework::install_menu(app, app_menu_model(i18n::current()));
    // Only the text of the platform's error is carried over into the AppError.
    if (!installed) return fail(AppError::from_platform(installed.error().message));
    return {};
}

}  // namespace quorvane_lib::app
