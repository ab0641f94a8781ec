/*
 * Puts the tray icon on the panel through an Ayatana indicator. create sweeps icon folders left by
 * other runs and makes this run's folder. It writes both pictures there as PNG, builds a GtkMenu
 * from the spec's entries and points the indicator at the folder with the icon that suits the
 * panel. Each menu item carries its id as object data, which on_activate passes to spec_.on_item.
 * items_ maps ids to items for set_label. host_present asks the session bus whether a
 * status-notifier watcher runs.
 */
#include "framework/gtk/tray.hpp"

#include <libayatana-appindicator/app-indicator.h>

#include <filesystem>

#include "framework/single_instance.hpp"

namespace quorvane_lib::framework::gtk {

namespace {

constexpr const char* kLightPanelIcon = "tray-for-light-panel";
constexpr const char* kDarkPanelIcon = "tray-for-dark-panel";

std::vector<std::string> icon_files() {
    return {std::string(kLightPanelIcon) + ".png", std::string(kDarkPanelIcon) + ".png"};
}

// The folder of each run's icons.
RunFolderKind icon_folder_kind() {
    return {"quorvane-tray-", icon_files()};
}
// Earlier versions made theirs in the temporary folder and held them by nothing, so the folder of
// a program of such a version that still runs goes too. Other programs may name their folders so.
RunFolderKind earlier_icon_folder_kind() {
    return {"tray-", icon_files(), false};
}

// The user's runtime folder (private to the user, emptied at log-out) when the session has one;
// otherwise the temporary folder.
std::filesystem::path icon_home(const std::filesystem::path& temporary) {
    const char* runtime = g_getenv("XDG_RUNTIME_DIR");
    // Only an absolute runtime path that is_private_folder accepts is used; a relative or rejected
    // one falls back to the temporary folder.
    if (runtime != nullptr && *runtime == '/' && is_private_folder(runtime)) return runtime;
    return temporary;
}

Result<void> save_png(const TrayPicture& picture, const std::string& file) {
    // The pixels must be exactly size × size RGBA bytes; e.g. a 22-pixel picture needs 22 × 22 × 4
    // = 1936.
    if (picture.size <= 0 || picture.rgba.size() != static_cast<std::size_t>(picture.size * picture.size * 4))
        return failure("the tray picture has the wrong size");
    // Wraps picture.rgba without copying or freeing it: 8-bit RGB with alpha, rows of size × 4
    // bytes. The pixbuf is unreferenced before returning, while the picture still exists.
    GdkPixbuf* pixbuf = gdk_pixbuf_new_from_data(picture.rgba.data(), GDK_COLORSPACE_RGB, TRUE, 8, picture.size,
                                                 picture.size, picture.size * 4, nullptr, nullptr);
    GError* error = nullptr;
    const bool saved = gdk_pixbuf_save(pixbuf, file.c_str(), "png", &error, nullptr);
    g_object_unref(pixbuf);
    if (!saved) {
        // The error is freed before returning; its text, or the fallback, is copied into the
        // result first.
        Error failed{error ? error->message : "cannot write " + file};
        g_clear_error(&error);
        return tl::unexpected(failed);
    }
    return {};
}

// Panels usually follow the desktop's theme: light strokes on a dark theme.
bool dark_panel() {
    GtkSettings* settings = gtk_settings_get_default();
    // Without GTK settings the dark-panel icon is chosen.
    if (settings == nullptr) return true;
    gboolean prefer_dark = FALSE;
    gchar* theme = nullptr;
    g_object_get(settings, "gtk-application-prefer-dark-theme", &prefer_dark, "gtk-theme-name", &theme, nullptr);
    const std::string name = theme ? theme : "";
    g_free(theme);
    // A set prefer-dark flag or a theme such as "Adwaita-dark" picks the dark-panel icon;
    // "Adwaita" alone does not.
    return prefer_dark || name.ends_with("-dark") || name.ends_with("-Dark");
}

void on_activate(GtkMenuItem* item, gpointer data) {
    // data is the address of the tray's spec_, connected in create.
    auto* tray = static_cast<TraySpec*>(data);
    const char* id = static_cast<const char*>(g_object_get_data(G_OBJECT(item), "tray-item-id"));
    // An item without the id or a spec without on_item makes activation do nothing.
    if (id != nullptr && tray->on_item) tray->on_item(id);
}

}  // namespace

IndicatorTray::~IndicatorTray() {
    if (indicator_ != nullptr) g_object_unref(indicator_);
}

Result<void> IndicatorTray::create(const TraySpec& spec) {
    // A second create fails before touching any file or the menu.
    if (indicator_ != nullptr) return failure("the tray exists already");
    const std::filesystem::path temporary = g_get_tmp_dir();
    const std::filesystem::path home = icon_home(temporary);
    // A run without a runtime folder left its icons in the temporary folder.
    sweep_run_folders(home, icon_folder_kind());
    if (home != temporary) sweep_run_folders(temporary, icon_folder_kind());
    // Folders of the earlier kind are looked for only in the temporary folder.
    sweep_run_folders(temporary, earlier_icon_folder_kind());
    // Called after sweeping and just before the folder is made, so the caller can arrange to end
    // through remove_icons before any file exists.
    if (making_files_) making_files_();
    auto folder = RunFolder::make(home, icon_folder_kind());
    if (!folder) return tl::unexpected(folder.error());
    // Held from here, so icon_folder() names it even if writing a picture below fails.
    icons_.emplace(std::move(*folder));
    // The light-panel picture is written first; the first write that fails is returned and the
    // rest is skipped.
    for (auto [picture, name] : {std::pair{&spec.for_light_panel, kLightPanelIcon},
                                 std::pair{&spec.for_dark_panel, kDarkPanelIcon}}) {
        if (auto saved = save_png(*picture, (icons_->path() / (std::string(name) + ".png")).string()); !saved)
            return saved;
    }

    // Copied into spec_ before the menu is built, because every item's handler is given &spec_,
    // which lives as long as this tray.
    spec_ = spec;
    menu_ = gtk_menu_new();
    for (const auto& entry : spec_.entries) {
        // An entry with an empty id becomes a separator; it never enters items_, so set_label
        // cannot reach it.
        if (entry.id.empty()) {
            gtk_menu_shell_append(GTK_MENU_SHELL(menu_), gtk_separator_menu_item_new());
            continue;
        }
        GtkWidget* item = gtk_menu_item_new_with_label(entry.label.c_str());
        // The id is copied onto the item and freed with it; on_activate reads it back.
        g_object_set_data_full(G_OBJECT(item), "tray-item-id", g_strdup(entry.id.c_str()), g_free);
        g_signal_connect(item, "activate", G_CALLBACK(on_activate), &spec_);
        gtk_menu_shell_append(GTK_MENU_SHELL(menu_), item);
        // With a repeated id, set_label reaches only the last item, though every item still
        // reports the same id.
        items_[entry.id] = item;
    }
    gtk_widget_show_all(menu_);

    // The icon is chosen once here; a later theme change does not switch it.
    const char* icon = dark_panel() ? kDarkPanelIcon : kLightPanelIcon;
    // The indicator looks the named icon up among the files in the folder given as its theme path.
    AppIndicator* indicator = app_indicator_new_with_path(
        spec_.id.c_str(), icon, APP_INDICATOR_CATEGORY_APPLICATION_STATUS, icons_->path().c_str());
    if (indicator == nullptr) return failure("cannot create the tray icon");
    app_indicator_set_icon_full(indicator, icon, spec_.tooltip.c_str());
    app_indicator_set_title(indicator, spec_.tooltip.c_str());
    app_indicator_set_menu(indicator, GTK_MENU(menu_));
    app_indicator_set_status(indicator, APP_INDICATOR_STATUS_ACTIVE);
    indicator_ = G_OBJECT(indicator);
    return {};
}

Result<void> IndicatorTray::set_label(const std::string& item_id, const std::string& label) {
    auto found = items_.find(item_id);
    // An id that create never added, including a separator's, is an error.
    if (found == items_.end()) return failure("the tray has no item " + item_id);
    gtk_menu_item_set_label(GTK_MENU_ITEM(found->second), label.c_str());
    return {};
}

bool IndicatorTray::host_present() {
    // A 2000 ms call to the bus's NameHasOwner; failing to connect or to get a reply counts as no
    // host.
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    if (bus == nullptr) return false;
    GVariant* reply = g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                  "org.freedesktop.DBus", "NameHasOwner",
                                                  g_variant_new("(s)", "org.kde.StatusNotifierWatcher"),
                                                  G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE, 2000, nullptr, nullptr);
    g_object_unref(bus);
    if (reply == nullptr) return false;
    gboolean owned = FALSE;
    g_variant_get(reply, "(b)", &owned);
    g_variant_unref(reply);
    return owned;
}

}  // namespace quorvane_lib::framework::gtk
