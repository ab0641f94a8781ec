#pragma once
// GLib, GTK and WebKit report their warnings through GLib's logging, which writes to standard
// error only: lost when the program starts from the launcher or at login. Routed into the
// logger, they reach the log file at their own targets and levels.

#include <string_view>

#include "logging/log.hpp"

namespace quorvane_lib::logging {

// The level a GLib message level maps to: errors and criticals Error, warnings Warn, messages
// and infos Info, debug Debug.
Level glib_level(int glib_log_level);
// The target of a GLib log domain: the domain itself ("Gtk", "GLib-GObject"), "glib" without one.
std::string_view glib_target(const char* domain);

// Installs GLib's structured writer that hands every message to the logger, then to GLib's
// default writer (standard error as before). Once per process; later calls do nothing.
void route_glib_messages();

}  // namespace quorvane_lib::logging
