#pragma once

#include <functional>
#include <optional>

#include <gtk/gtk.h>

#include "framework/app_menu.hpp"

namespace quorvane_lib::framework::gtk {

// The application menu without a menu bar: each window gets the keyboard shortcuts of the
// installed menu's window actions (Ctrl+Q quit, Ctrl+W close, F11 full screen, Ctrl+M minimise,
// F1 the About dialog). Editing keys stay with the web view. Main thread only.
class AcceleratorMenu final : public MenuHost {
public:
    // `quit` ends the application with the code it is given.
    explicit AcceleratorMenu(std::function<void(int)> quit) : quit_(std::move(quit)) {}

    Result<void> install(const MenuBar& menu) override;
    // Gives `window` the shortcuts; they act by the menu installed when a key is pressed.
    void attach(GtkWindow* window);

    // What a shortcut does in `window`; false when the installed menu has no such action.
    bool perform(MenuAction action, GtkWindow* window);
    std::optional<MenuBar> installed() const { return menu_; }

private:
    bool has(MenuAction action) const;
    void show_about(GtkWindow* parent);

    std::function<void(int)> quit_;
    std::optional<MenuBar> menu_;
};

}  // namespace quorvane_lib::framework::gtk
