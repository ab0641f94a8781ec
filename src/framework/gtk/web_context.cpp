#include "framework/gtk/web_context.hpp"

namespace quorvane_lib::framework::gtk {

namespace {

// The engine's own limit is sized for a browser on a machine of many gigabytes; at it a web process
// scrolling a library of camera photos (tens of megabytes each once decoded) held about 2 GB
// before it freed anything. At this limit it frees decoded pictures it no longer shows from a
// third of it on, and harder from half of it on; what is in view stays drawn.
constexpr guint kMemoryLimitMib = 600;
// Scrolling decodes several pictures a second: checking once every 30 s (the engine's default)
// lets a fast scroll run far past the limit before the first release.
constexpr gdouble kPressurePollSeconds = 1.0;

}  // namespace

WebKitWebContext* make_web_context() {
    WebKitMemoryPressureSettings* pressure = webkit_memory_pressure_settings_new();
    webkit_memory_pressure_settings_set_memory_limit(pressure, kMemoryLimitMib);
    webkit_memory_pressure_settings_set_poll_interval(pressure, kPressurePollSeconds);
    auto* context =
        WEBKIT_WEB_CONTEXT(g_object_new(WEBKIT_TYPE_WEB_CONTEXT, "memory-pressure-settings", pressure, nullptr));
    webkit_memory_pressure_settings_free(pressure);
    return context;
}

}  // namespace quorvane_lib::framework::gtk
