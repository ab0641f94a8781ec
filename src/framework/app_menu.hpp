#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "framework/error.hpp"

namespace quorvane_lib::framework {

class AppHandle;

// The standard actions a menu entry can stand for. The backend performs each one itself
// (with its usual keyboard shortcut); the program only chooses the labels.
enum class MenuAction {
    About,
    Services,
    Hide,
    HideOthers,
    ShowAll,
    Quit,  // ends the application with exit code 0
    CloseWindow,
    Undo,
    Redo,
    Cut,
    Copy,
    Paste,
    SelectAll,
    FullScreen,
    Minimize,
    Zoom,
};

// One entry of a submenu: an action with its label, or a separator (no action).
struct MenuEntry {
    std::optional<MenuAction> action;
    std::string label;
    friend bool operator==(const MenuEntry&, const MenuEntry&) = default;
};

// The ids by which the backend recognises the window and help submenus.
inline constexpr std::string_view kWindowMenuId = "window";
inline constexpr std::string_view kHelpMenuId = "help";

struct Submenu {
    std::string id;
    std::string label;
    std::vector<MenuEntry> entries;
    friend bool operator==(const Submenu&, const Submenu&) = default;
};

// What the About dialog shows.
struct AboutInfo {
    std::string name;
    std::string version;
    std::optional<std::string> copyright;
    std::vector<std::string> authors;
    friend bool operator==(const AboutInfo&, const AboutInfo&) = default;
};

struct MenuBar {
    std::vector<Submenu> submenus;
    AboutInfo about;
    friend bool operator==(const MenuBar&, const MenuBar&) = default;
};

// The application menu. Called on the main thread only; install_menu() carries a call there.
class MenuHost {
public:
    virtual ~MenuHost() = default;
    // Replaces the installed menu by `menu` for every window, present and future. On failure
    // the menu installed before stays in place.
    virtual Result<void> install(const MenuBar& menu) = 0;
};

// Installs `menu` from any thread; waits until it is in place.
Result<void> install_menu(const AppHandle& app, MenuBar menu);

}  // namespace quorvane_lib::framework
