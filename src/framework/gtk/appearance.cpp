/*
 * SystemAppearance decides between light and dark. It prefers the desktop portal's color-scheme
 * setting when the portal gives a known value, and otherwise reads the GTK theme name, where a
 * "-dark" ending means dark. Portal SettingChanged signals and GTK theme-name notifications both
 * go through update(), which calls `changed_` only when the computed theme differs from last_. The
 * destructor disconnects both handlers by their data pointer before the proxy is released.
 */
#include "framework/gtk/appearance.hpp"

#include <gio/gio.h>
#include <gtk/gtk.h>

#include <string_view>

namespace quorvane_lib::framework::gtk {

namespace {

constexpr const char* kNamespace = "org.freedesktop.appearance";
constexpr const char* kKey = "color-scheme";
// Asked once at start-up on the main thread: a portal that does not answer soon is taken as none.
constexpr int kPortalTimeoutMs = 1000;

// The setting's value, unwrapped from the variants the portal's two methods put around it.
std::optional<unsigned> color_scheme_of(GVariant* value) {
    // Takes a reference, so each nested level can be released the same way; the caller still owns
    // `value`.
    GVariant* inner = g_variant_ref(value);
    while (g_variant_is_of_type(inner, G_VARIANT_TYPE_VARIANT)) {
        GVariant* unwrapped = g_variant_get_variant(inner);
        g_variant_unref(inner);
        inner = unwrapped;
    }
    std::optional<unsigned> scheme;
    // Anything other than a uint32 after unwrapping gives none.
    if (g_variant_is_of_type(inner, G_VARIANT_TYPE_UINT32)) scheme = g_variant_get_uint32(inner);
    g_variant_unref(inner);
    return scheme;
}

std::optional<unsigned> read_color_scheme(GDBusProxy* portal) {
    // ReadOne is tried first; if it fails or yields no uint32, Read is tried.
    for (const char* method : {"ReadOne", "Read"}) {
        GVariant* reply = g_dbus_proxy_call_sync(portal, method, g_variant_new("(ss)", kNamespace, kKey),
                                                 G_DBUS_CALL_FLAGS_NONE, kPortalTimeoutMs, nullptr, nullptr);
        // No error is collected: a failed or timed-out call just moves on to the next method.
        if (reply == nullptr) continue;
        GVariant* value = g_variant_get_child_value(reply, 0);
        auto scheme = color_scheme_of(value);
        g_variant_unref(value);
        g_variant_unref(reply);
        if (scheme) return scheme;
    }
    return std::nullopt;
}

}  // namespace

std::optional<Theme> SystemAppearance::from_color_scheme(unsigned value) {
    // Any other value gives none, so current() falls back to the theme name.
    if (value == 1) return Theme::Dark;
    if (value == 2) return Theme::Light;
    return std::nullopt;
}

Theme SystemAppearance::from_theme_name(const char* name) {
    if (name == nullptr) return Theme::Light;
    std::string_view text(name);
    constexpr std::string_view dark = "-dark";
    // "Adwaita-dark" and "Adwaita-Dark" give Dark because the comparison ignores case; "dark" is
    // shorter than the suffix and gives Light.
    if (text.size() >= dark.size()) {
        auto tail = text.substr(text.size() - dark.size());
        if (g_ascii_strncasecmp(tail.data(), dark.data(), dark.size()) == 0) return Theme::Dark;
    }
    return Theme::Light;
}

SystemAppearance::SystemAppearance(std::function<void(Theme)> changed) : changed_(std::move(changed)) {
    // Properties are not loaded and the portal service is not auto-started. A null proxy leaves
    // only the theme name in use.
    portal_ = g_dbus_proxy_new_for_bus_sync(G_BUS_TYPE_SESSION,
                                            static_cast<GDBusProxyFlags>(G_DBUS_PROXY_FLAGS_DO_NOT_LOAD_PROPERTIES |
                                                                         G_DBUS_PROXY_FLAGS_DO_NOT_AUTO_START),
                                            nullptr, "org.freedesktop.portal.Desktop", "/org/freedesktop/portal/desktop",
                                            "org.freedesktop.portal.Settings", nullptr, nullptr);
    if (portal_ != nullptr) {
        // A value that is unknown or unread leaves portal_theme_ empty.
        if (auto scheme = read_color_scheme(portal_)) portal_theme_ = from_color_scheme(*scheme);
        g_signal_connect(portal_, "g-signal", G_CALLBACK(on_portal_signal), this);
    }
    g_signal_connect(gtk_settings_get_default(), "notify::gtk-theme-name", G_CALLBACK(on_theme_name), this);
    // last_ is seeded here, so `changed_` fires only on a real change.
    last_ = current();
}

SystemAppearance::~SystemAppearance() {
    // Disconnecting by `this` stops any later signal from reaching a destroyed object.
    if (GtkSettings* settings = gtk_settings_get_default()) g_signal_handlers_disconnect_by_data(settings, this);
    if (portal_ != nullptr) {
        g_signal_handlers_disconnect_by_data(portal_, this);
        g_object_unref(portal_);
    }
}

Theme SystemAppearance::current() const {
    if (portal_theme_) return *portal_theme_;
    gchar* name = nullptr;
    g_object_get(gtk_settings_get_default(), "gtk-theme-name", &name, nullptr);
    Theme theme = from_theme_name(name);
    g_free(name);
    return theme;
}

void SystemAppearance::on_portal_signal(GDBusProxy*, const char*, const char* signal, void* parameters, void* self) {
    if (g_strcmp0(signal, "SettingChanged") != 0) return;
    auto* params = static_cast<GVariant*>(parameters);
    // The signature is checked before g_variant_get unpacks it.
    if (!g_variant_is_of_type(params, G_VARIANT_TYPE("(ssv)"))) return;
    const char* name_space = nullptr;
    const char* key = nullptr;
    GVariant* value = nullptr;
    // "&s" borrows the strings from `params`; "v" gives a new reference to `value`, released
    // below.
    g_variant_get(params, "(&s&sv)", &name_space, &key, &value);
    if (g_strcmp0(name_space, kNamespace) == 0 && g_strcmp0(key, kKey) == 0) {
        auto scheme = color_scheme_of(value);
        auto* appearance = static_cast<SystemAppearance*>(self);
        // An unknown value clears the portal theme, so the theme name decides again.
        appearance->portal_theme_ = scheme ? from_color_scheme(*scheme) : std::nullopt;
        appearance->update();
    }
    g_variant_unref(value);
}

// A theme-name change always reaches update(), but current() ignores it while a portal theme is
// set.
void SystemAppearance::on_theme_name(GtkSettings*, void*, void* self) { static_cast<SystemAppearance*>(self)->update(); }

void SystemAppearance::update() {
    Theme now = current();
    if (now == last_) return;
    last_ = now;
    if (changed_) changed_(now);
}

}  // namespace quorvane_lib::framework::gtk
