#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>

#include <gtk/gtk.h>

#include "framework/run_folder.hpp"
#include "framework/tray.hpp"

namespace quorvane_lib::framework::gtk {

// The tray icon as an Ayatana application indicator with a GtkMenu. The pictures are written
// as PNG files into a private folder of this run, because the indicator names its icon by file;
// making it sweeps away the folders that crashed runs left. Main thread only.
class IndicatorTray final : public TrayHost {
public:
    // `making_files` is called as the icon files are about to be made: from then on the program
    // is to end through remove_icons.
    explicit IndicatorTray(std::function<void()> making_files = {})
        : making_files_(std::move(making_files)) {}
    IndicatorTray(const IndicatorTray&) = delete;
    IndicatorTray& operator=(const IndicatorTray&) = delete;
    ~IndicatorTray() override;

    Result<void> create(const TraySpec& spec) override;
    Result<void> set_label(const std::string& item_id, const std::string& label) override;
    // Something owns org.kde.StatusNotifierWatcher on the session bus.
    bool host_present() override;

    // The folder holding the two icon files; empty before create() and after remove_icons().
    std::filesystem::path icon_folder() const { return icons_ ? icons_->path() : std::filesystem::path(); }
    // Removes the icon files and their folder, as the program ends (the process ends without
    // taking the tray down).
    void remove_icons() { icons_.reset(); }
    // The menu the indicator shows; null before create().
    GtkWidget* menu() const { return menu_; }

private:
    GObject* indicator_ = nullptr;
    GtkWidget* menu_ = nullptr;
    std::map<std::string, GtkWidget*> items_;  // the menu's items by id
    std::function<void()> making_files_;
    std::optional<RunFolder> icons_;
    TraySpec spec_;
};

}  // namespace quorvane_lib::framework::gtk
