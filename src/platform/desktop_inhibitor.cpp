// The desktop's three ways to keep the display awake, each a D-Bus call. Every hold is tied to
// this process: the portal and the screen saver drop it when our connection closes, logind when
// the last copy of its descriptor closes. Asking waits for the answers, so it runs on KeepAwake's
// worker; letting go only sends, so it may run anywhere.

#include <gio/gio.h>
#include <gio/gunixfdlist.h>
#include <unistd.h>

#include <stop_token>
#include <string>
#include <utility>

#include "platform/keep_awake.hpp"

namespace quorvane_lib::platform::keep_awake {

namespace {

constexpr const char* who = "Quorvane";
constexpr const char* why = "Carousel in full screen";
// A desktop service that does not answer within this time counts as refusing.
constexpr int call_timeout_ms = 5000;
// The portal's Inhibit flag for "the session going idle" (blanking, screen lock, idle suspend).
constexpr guint32 portal_idle = 8;

struct Unref {
    void operator()(gpointer object) const { g_object_unref(object); }
};
using Connection = std::unique_ptr<GDBusConnection, Unref>;
using Cancellable = std::unique_ptr<GCancellable, Unref>;

std::string take_error(GError* error) {
    if (error == nullptr) return "unknown error";
    g_dbus_error_strip_remote_error(error);
    std::string text = error->message;
    g_error_free(error);
    return text;
}

std::variant<Connection, std::string> connect(const std::string& address, GBusType type, GCancellable* cancellable) {
    GError* error = nullptr;
    GDBusConnection* connection =
        address.empty()
            ? g_bus_get_sync(type, cancellable, &error)
            : g_dbus_connection_new_for_address_sync(
                  address.c_str(),
                  static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                                    G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
                  nullptr, cancellable, &error);
    if (connection == nullptr) return take_error(error);
    return Connection(connection);
}

// One call that waits for its answer; the reply, or the error's text.
std::variant<GVariant*, std::string> call(GDBusConnection* connection, const char* destination, const char* path,
                                          const char* interface, const char* method, GVariant* parameters,
                                          const char* reply_type, GCancellable* cancellable) {
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_sync(connection, destination, path, interface, method, parameters,
                                                  G_VARIANT_TYPE(reply_type), G_DBUS_CALL_FLAGS_NONE, call_timeout_ms,
                                                  cancellable, &error);
    if (reply == nullptr) return take_error(error);
    return reply;
}

// Sends a call and does not wait for its answer: letting go happens on the main thread too, and
// whatever a slow or vanished service would say changes nothing. The flush only hands the message
// to the bus, before a connection of our own may close with the lock.
void send(GDBusConnection* connection, const char* destination, const char* path, const char* interface,
          const char* method, GVariant* parameters) {
    g_dbus_connection_call(connection, destination, path, interface, method, parameters, nullptr,
                           G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr, nullptr);
    g_dbus_connection_flush_sync(connection, nullptr, nullptr);
}

class PortalLock final : public Lock {
  public:
    PortalLock(Connection connection, std::string request) : connection_(std::move(connection)), request_(std::move(request)) {}
    ~PortalLock() override {
        send(connection_.get(), "org.freedesktop.portal.Desktop", request_.c_str(), "org.freedesktop.portal.Request",
             "Close", nullptr);
    }

  private:
    Connection connection_;
    std::string request_;
};

class ScreenSaverLock final : public Lock {
  public:
    ScreenSaverLock(Connection connection, guint32 cookie) : connection_(std::move(connection)), cookie_(cookie) {}
    ~ScreenSaverLock() override {
        send(connection_.get(), "org.freedesktop.ScreenSaver", "/org/freedesktop/ScreenSaver",
             "org.freedesktop.ScreenSaver", "UnInhibit", g_variant_new("(u)", cookie_));
    }

  private:
    Connection connection_;
    guint32 cookie_;
};

class LogindLock final : public Lock {
  public:
    explicit LogindLock(int fd) : fd_(fd) {}
    ~LogindLock() override { ::close(fd_); }

  private:
    int fd_;
};

Taken portal(const Buses& buses, GCancellable* cancellable) {
    auto connection = connect(buses.session, G_BUS_TYPE_SESSION, cancellable);
    if (auto* refused = std::get_if<std::string>(&connection)) return *refused;
    auto& bus = std::get<Connection>(connection);
    GVariantBuilder options;
    g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
    g_variant_builder_add(&options, "{sv}", "reason", g_variant_new_string(why));
    auto reply = call(bus.get(), "org.freedesktop.portal.Desktop", "/org/freedesktop/portal/desktop",
                      "org.freedesktop.portal.Inhibit", "Inhibit", g_variant_new("(sua{sv})", "", portal_idle, &options),
                      "(o)", cancellable);
    if (auto* refused = std::get_if<std::string>(&reply)) return *refused;
    const gchar* request = nullptr;
    g_variant_get(std::get<GVariant*>(reply), "(&o)", &request);
    auto lock = std::make_unique<PortalLock>(std::move(bus), request);
    g_variant_unref(std::get<GVariant*>(reply));
    return lock;
}

Taken screen_saver(const Buses& buses, GCancellable* cancellable) {
    auto connection = connect(buses.session, G_BUS_TYPE_SESSION, cancellable);
    if (auto* refused = std::get_if<std::string>(&connection)) return *refused;
    auto& bus = std::get<Connection>(connection);
    auto reply = call(bus.get(), "org.freedesktop.ScreenSaver", "/org/freedesktop/ScreenSaver",
                      "org.freedesktop.ScreenSaver", "Inhibit", g_variant_new("(ss)", who, why), "(u)", cancellable);
    if (auto* refused = std::get_if<std::string>(&reply)) return *refused;
    guint32 cookie = 0;
    g_variant_get(std::get<GVariant*>(reply), "(u)", &cookie);
    g_variant_unref(std::get<GVariant*>(reply));
    return std::make_unique<ScreenSaverLock>(std::move(bus), cookie);
}

Taken logind(const Buses& buses, GCancellable* cancellable) {
    auto connection = connect(buses.system, G_BUS_TYPE_SYSTEM, cancellable);
    if (auto* refused = std::get_if<std::string>(&connection)) return *refused;
    auto& bus = std::get<Connection>(connection);
    GError* error = nullptr;
    GUnixFDList* descriptors = nullptr;
    GVariant* reply = g_dbus_connection_call_with_unix_fd_list_sync(
        bus.get(), "org.freedesktop.login1", "/org/freedesktop/login1", "org.freedesktop.login1.Manager", "Inhibit",
        g_variant_new("(ssss)", "idle:sleep", who, why, "block"), G_VARIANT_TYPE("(h)"), G_DBUS_CALL_FLAGS_NONE,
        call_timeout_ms, nullptr, &descriptors, cancellable, &error);
    if (reply == nullptr) return take_error(error);
    gint32 index = -1;
    g_variant_get(reply, "(h)", &index);
    g_variant_unref(reply);
    const int fd = descriptors != nullptr ? g_unix_fd_list_get(descriptors, index, &error) : -1;
    if (descriptors != nullptr) g_object_unref(descriptors);
    if (fd < 0) return error != nullptr ? take_error(error) : std::string("logind handed over no descriptor");
    return std::make_unique<LogindLock>(fd);
}

}  // namespace

Taker desktop_inhibitor(Buses buses) {
    return [buses = std::move(buses)](std::stop_token stop) -> Taken {
        const Cancellable cancellable(g_cancellable_new());
        const std::stop_callback cut_short(stop, [cancellable = cancellable.get()] { g_cancellable_cancel(cancellable); });
        std::string reasons;
        const std::pair<const char*, Taken (*)(const Buses&, GCancellable*)> ways[] = {
            {"portal", &portal}, {"screen saver", &screen_saver}, {"logind", &logind}};
        for (const auto& [name, way] : ways) {
            if (stop.stop_requested()) break;
            auto taken = way(buses, cancellable.get());
            if (std::holds_alternative<std::unique_ptr<Lock>>(taken)) return taken;
            if (!reasons.empty()) reasons += "; ";
            reasons += std::string(name) + ": " + std::get<std::string>(taken);
        }
        return reasons;
    };
}

}  // namespace quorvane_lib::platform::keep_awake
