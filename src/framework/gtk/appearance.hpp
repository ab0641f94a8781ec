#pragma once

#include <functional>

#include "framework/window.hpp"

typedef struct _GDBusProxy GDBusProxy;
typedef struct _GtkSettings GtkSettings;

namespace quorvane_lib::framework::gtk {

// The system's light or dark appearance: the desktop portal's "color-scheme" setting, followed
// through its change signal; without a portal (or with no preference there), the GTK theme's
// name ("...-dark" is dark). Main thread only.
class SystemAppearance {
public:
    // `changed` hears every change of the appearance the system reports.
    explicit SystemAppearance(std::function<void(Theme)> changed);
    ~SystemAppearance();
    SystemAppearance(const SystemAppearance&) = delete;
    SystemAppearance& operator=(const SystemAppearance&) = delete;

    Theme current() const;

    // The portal's answer read as a theme: 1 prefers dark, 2 prefers light, anything else none.
    static std::optional<Theme> from_color_scheme(unsigned value);
    // The GTK theme's name read as a theme.
    static Theme from_theme_name(const char* name);

private:
    static void on_portal_signal(GDBusProxy*, const char* sender, const char* signal, void* parameters, void* self);
    static void on_theme_name(GtkSettings*, void* pspec, void* self);
    void update();

    std::function<void(Theme)> changed_;
    GDBusProxy* portal_ = nullptr;
    std::optional<Theme> portal_theme_;
    Theme last_;
};

}  // namespace quorvane_lib::framework::gtk
