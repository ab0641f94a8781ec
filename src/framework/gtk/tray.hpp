#pragma once

#include <map>
#include <string>

#include <gtk/gtk.h>

#include "framework/tray.hpp"

namespace quorvane_lib::framework::gtk {

// The tray icon as an Ayatana application indicator with a GtkMenu. The pictures are written
// as PNG files into a private folder, because the indicator names its icon by file. Main thread only.
class IndicatorTray final : public TrayHost {
public:
    IndicatorTray() = default;
    IndicatorTray(const IndicatorTray&) = delete;
    IndicatorTray& operator=(const IndicatorTray&) = delete;
    ~IndicatorTray() override;

    Result<void> create(const TraySpec& spec) override;
    Result<void> set_label(const std::string& item_id, const std::string& label) override;
    // Something owns org.kde.StatusNotifierWatcher on the session bus.
    bool host_present() override;

    // The folder holding the two icon files; empty before create().
    const std::string& icon_folder() const { return icon_folder_; }
    // The menu the indicator shows; null before create().
    GtkWidget* menu() const { return menu_; }

private:
    GObject* indicator_ = nullptr;
    GtkWidget* menu_ = nullptr;
    std::map<std::string, GtkWidget*> items_;  // the menu's items by id
    std::string icon_folder_;
    TraySpec spec_;
};

}  // namespace quorvane_lib::framework::gtk
