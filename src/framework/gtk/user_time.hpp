#pragma once

#include <gtk/gtk.h>

namespace quorvane_lib::framework::gtk {

// The time stamp to present a window with: the current event's, or else the X server's now.
// Without one, the window manager's focus-stealing prevention may refuse to raise the window.
// Kept apart because X11's headers define macros (None, Always, ...) that clash with our names.
guint32 user_time(GtkWidget* window);

}  // namespace quorvane_lib::framework::gtk
