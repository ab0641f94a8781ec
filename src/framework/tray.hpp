#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "framework/error.hpp"

namespace quorvane_lib::framework {

class AppHandle;

// A square RGBA picture, rows top to bottom.
struct TrayPicture {
    int size = 0;
    std::vector<std::uint8_t> rgba;  // size * size * 4 bytes
};

// One entry of the tray's menu: an item with its id and label, or a separator (empty id).
struct TrayEntry {
    std::string id;
    std::string label;
    friend bool operator==(const TrayEntry&, const TrayEntry&) = default;
};

struct TraySpec {
    std::string id;
    std::string tooltip;
    TrayPicture for_light_panel;  // dark strokes
    TrayPicture for_dark_panel;   // light strokes
    std::vector<TrayEntry> entries;
    // Called on the main thread with the id of the item the user chose.
    std::function<void(const std::string& item_id)> on_item;
};

// The tray icon and its menu. Called on the main thread only; the functions below carry
// calls there.
class TrayHost {
public:
    virtual ~TrayHost() = default;
    // Shows the icon with its menu. One tray per application.
    virtual Result<void> create(const TraySpec& spec) = 0;
    // Relabels the item `item_id` of the tray's menu.
    virtual Result<void> set_label(const std::string& item_id, const std::string& label) = 0;
    // Whether something on the desktop shows tray icons now.
    virtual bool host_present() = 0;
};

Result<void> create_tray(const AppHandle& app, TraySpec spec);
Result<void> set_tray_label(const AppHandle& app, std::string item_id, std::string label);
bool tray_host_present(const AppHandle& app);

}  // namespace quorvane_lib::framework
