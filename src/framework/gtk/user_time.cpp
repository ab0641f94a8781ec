/*
 * Picks the time stamp to present a window with: the current GTK event's, or on an X11 window with
 * no current event, the X server's time.
 */
#include "framework/gtk/user_time.hpp"

#ifdef GDK_WINDOWING_X11
#include <gdk/gdkx.h>
#endif

namespace quorvane_lib::framework::gtk {

guint32 user_time(GtkWidget* window) {
    guint32 stamp = gtk_get_current_event_time();
#ifdef GDK_WINDOWING_X11
    GdkWindow* native = gtk_widget_get_window(window);
    // GTK gives GDK_CURRENT_TIME when no event is being handled; on other windowing systems that
    // value is returned as it is.
    if (stamp == GDK_CURRENT_TIME && native != nullptr && GDK_IS_X11_WINDOW(native)) {
        stamp = gdk_x11_get_server_time(native);
    }
#else
    (void)window;
#endif
    return stamp;
}

}  // namespace quorvane_lib::framework::gtk
