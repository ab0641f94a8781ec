/*
 * Turns paths into file URIs and hands them on. open launches the default application through GIO.
 * reveal resolves the path, asks the session bus's file manager to show it selected, and opens the
 * parent folder when that call fails. ErrorSlot frees each GError as its scope ends.
 */
#include "framework/gtk/opener.hpp"

#include <gio/gio.h>
#include <stdlib.h>

#include <cerrno>
#include <system_error>

namespace quorvane_lib::framework::gtk {

namespace {

// Owns a GError and turns it into the framework's failure.
struct ErrorSlot {
    GError* error = nullptr;
    ~ErrorSlot() { g_clear_error(&error); }
    // Gives GIO's own message when a GError was set, otherwise the fallback text.
    Error take(std::string_view fallback) const { return Error{error ? error->message : std::string(fallback)}; }
};

Result<std::string> file_uri(const std::filesystem::path& path) {
    ErrorSlot slot;
    gchar* uri = g_filename_to_uri(path.c_str(), nullptr, &slot.error);
    if (uri == nullptr) return tl::unexpected(slot.take("cannot make a URI of the path"));
    std::string text(uri);
    g_free(uri);
    return text;
}

// Asks the file manager to show `uri` selected. False when no file manager took the request.
bool show_items(const std::string& uri) {
    ErrorSlot slot;
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &slot.error);
    if (bus == nullptr) return false;
    const gchar* uris[] = {uri.c_str(), nullptr};
    // Passed on so the file manager can raise its window with this launch's startup token; an
    // empty string when the variable is unset.
    const char* startup = g_getenv("DESKTOP_STARTUP_ID");
    // Any failure gives a null reply and so false, and its error text is dropped. That includes no
    // owner of the name on the bus and a timeout after 5000 ms.
    GVariant* reply = g_dbus_connection_call_sync(
        bus, "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1", "org.freedesktop.FileManager1",
        "ShowItems", g_variant_new("(^ass)", uris, startup ? startup : ""), nullptr, G_DBUS_CALL_FLAGS_NONE, 5000,
        nullptr, &slot.error);
    g_object_unref(bus);
    if (reply == nullptr) return false;
    g_variant_unref(reply);
    return true;
}

}  // namespace

Result<void> GioOpener::open(const std::filesystem::path& path) {
    // Made absolute first, because g_filename_to_uri accepts only absolute paths.
    auto uri = file_uri(std::filesystem::absolute(path));
    if (!uri) return tl::unexpected(uri.error());
    ErrorSlot slot;
    if (!g_app_info_launch_default_for_uri(uri->c_str(), nullptr, &slot.error))
        return tl::unexpected(slot.take("no application opens this file"));
    return {};
}

Result<void> GioOpener::reveal(const std::filesystem::path& path) {
    // realpath resolves links and `..` and fails on a path that does not exist. A missing file is
    // reported with errno's text, e.g. "x: No such file or directory".
    char* resolved = ::realpath(path.c_str(), nullptr);
    if (resolved == nullptr) {
        return failure(path.string() + ": " + std::error_code(errno, std::generic_category()).message());
    }
    const std::filesystem::path canonical(resolved);
    ::free(resolved);
    auto uri = file_uri(canonical);
    if (!uri) return tl::unexpected(uri.error());
    if (show_items(*uri)) return {};
    // No file manager on the bus: the folder at least, without the selection.
    return open(canonical.parent_path());
}

}  // namespace quorvane_lib::framework::gtk
