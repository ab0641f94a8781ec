#pragma once
// The application menu: the standard submenus with labels in the current language.

#include "error/result.hpp"
#include "framework/app.hpp"
#include "framework/app_menu.hpp"
#include "i18n/messages.hpp"

namespace quorvane_lib::app {

// The menu with every label from `texts`; the product name and version are fixed.
framework::MenuBar app_menu_model(const i18n::Messages& texts);

// Builds the menu in the current language (read once) and installs it in place of the old
// one. A refusal is Platform err_platform, and the old menu stays.
Result<void> build_app_menu(const framework::AppHandle& app);

}  // namespace quorvane_lib::app
