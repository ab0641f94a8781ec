#pragma once
// The tray icon and its menu: the program's permanent handle. Its items open the main window
// on a section, open the carousel, switch the desktop background and quit.

#include <string>

#include "framework/app.hpp"
#include "framework/tray.hpp"
#include "error/result.hpp"
#include "i18n/messages.hpp"

namespace quorvane_lib::app::tray {

// Registered once the tray exists: the items whose labels follow the language and the
// desktop-background state.
struct TrayItems {
    static constexpr const char* kRelabelled[] = {"library", "settings", "carousel", "desktop", "quit"};
};

// The tray's menu in the language of `texts`; "desktop" reads for the state `desktop_on`.
std::vector<framework::TrayEntry> menu_entries(const i18n::Messages& texts, bool desktop_on);

// Builds the tray in the current language; a refusal is Platform err_platform. Logs a Warn
// when nothing on the desktop shows tray icons.
Result<void> create_tray(const framework::AppHandle& app);
// What choosing item `id` does; unknown ids do nothing. Failures are logged.
void on_menu_event(const framework::AppHandle& app, const std::string& id);
// After a language change: every changing item gets its label anew.
void refresh_labels(const framework::AppHandle& app);
// After the desktop background opened (true) or closed (false).
void set_desktop_state(const framework::AppHandle& app, bool on);

}  // namespace quorvane_lib::app::tray
