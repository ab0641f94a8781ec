#include "logging/glib_messages.hpp"

#include <glib.h>

#include <mutex>
#include <string>

namespace quorvane_lib::logging {

namespace {

GLogWriterOutput write_message(GLogLevelFlags log_level, const GLogField* fields, gsize count, gpointer) {
    const char* domain = nullptr;
    std::string_view message;
    for (gsize i = 0; i < count; ++i) {
        const std::string_view key(fields[i].key);
        const auto* value = static_cast<const char*>(fields[i].value);
        if (value == nullptr) continue;
        // A length of -1 marks a NUL-terminated text; other values are binary fields GLib never
        // uses for these two keys.
        if (key == "MESSAGE" && fields[i].length < 0) message = value;
        if (key == "GLIB_DOMAIN" && fields[i].length < 0) domain = value;
    }
    log(glib_level(log_level), glib_target(domain), message);
    return g_log_writer_default(log_level, fields, count, nullptr);
}

}  // namespace

Level glib_level(int glib_log_level) {
    if ((glib_log_level & (G_LOG_LEVEL_ERROR | G_LOG_LEVEL_CRITICAL)) != 0) return Level::Error;
    if ((glib_log_level & G_LOG_LEVEL_WARNING) != 0) return Level::Warn;
    if ((glib_log_level & (G_LOG_LEVEL_MESSAGE | G_LOG_LEVEL_INFO)) != 0) return Level::Info;
    return Level::Debug;
}

std::string_view glib_target(const char* domain) {
    return domain != nullptr && *domain != '\0' ? std::string_view(domain) : std::string_view("glib");
}

void route_glib_messages() {
    // GLib aborts when a writer is set twice.
    static std::once_flag once;
    std::call_once(once, [] { g_log_set_writer_func(write_message, nullptr, nullptr); });
}

}  // namespace quorvane_lib::logging
