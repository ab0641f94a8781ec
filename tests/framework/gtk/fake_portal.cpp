/*
 * Stands in for the desktop portal's Settings interface on the session bus. It answers only the
 * appearance color-scheme key and sends SettingChanged when told to. The constructor starts
 * serve() on a thread and waits until that thread has settled, whether or not it got a connection
 * or the name; ready() then reports whether the name was taken. serve() runs the loop on the
 * context created with the object, and on_call answers Read and ReadOne from the atomic scheme_.
 * change() stores the new value and emits the signal from the caller's thread. The destructor
 * queues a quit on the context, joins the thread, and then frees the loop and context.
 */
#include "framework/gtk/fake_portal.hpp"

namespace quorvane_test {

namespace {

constexpr const char* kPath = "/org/freedesktop/portal/desktop";
constexpr const char* kInterface = "org.freedesktop.portal.Settings";
constexpr const char* kIntrospection = R"(<node>
  <interface name="org.freedesktop.portal.Settings">
    <method name="Read"><arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="v" direction="out"/></method>
    <method name="ReadOne"><arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="v" direction="out"/></method>
    <signal name="SettingChanged"><arg type="s"/><arg type="s"/><arg type="v"/></signal>
  </interface>
</node>)";

}  // namespace

// thread_ is declared last, so context_, loop_, the mutex and scheme_ are initialized before
// serve() starts using them.
FakePortal::FakePortal(unsigned color_scheme) : scheme_(color_scheme), thread_([this] { serve(); }) {
    std::unique_lock lock(mutex_);
    started_.wait(lock, [&] { return settled_; });
}

// The quit is queued on the loop's own context, so it runs only when that loop dispatches. It
// cannot be lost before g_main_loop_run starts.
FakePortal::~FakePortal() {
    g_main_context_invoke(
        context_,
        [](gpointer loop) {
            g_main_loop_quit(static_cast<GMainLoop*>(loop));
            return G_SOURCE_REMOVE;
        },
        loop_);
    thread_.join();
    // The loop and context are freed only after the join, because the thread uses both until
    // serve() returns.
    g_main_loop_unref(loop_);
    g_main_context_unref(context_);
}

void FakePortal::on_call(GDBusConnection*, const char*, const char*, const char*, const char* method,
                         GVariant* parameters, GDBusMethodInvocation* invocation, gpointer self) {
    auto* portal = static_cast<FakePortal*>(self);
    const char* name_space = nullptr;
    const char* key = nullptr;
    g_variant_get(parameters, "(&s&s)", &name_space, &key);
    if (g_strcmp0(name_space, "org.freedesktop.appearance") != 0 || g_strcmp0(key, "color-scheme") != 0) {
        g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.portal.Error.NotFound", "no such setting");
        return;
    }
    // Reads the atomic, so the next call sees a value set by change() on another thread.
    GVariant* value = g_variant_new_uint32(portal->scheme_.load());
    // The older method wraps the value in one more variant.
    if (g_strcmp0(method, "Read") == 0) value = g_variant_new_variant(value);
    // ReadOne returns v holding u; Read returns v holding v holding u. The floating values are
    // taken over by the reply.
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(v)", value));
}

void FakePortal::serve() {
    // Made thread default before the object is registered, so calls to it are dispatched to this
    // thread's loop.
    g_main_context_push_thread_default(context_);
    // A connection of its own: closing it gives the name back, whatever else the process keeps open.
    gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    // With no session bus address, bus_ stays null. The constructor still returns, and ready()
    // reports false.
    if (address != nullptr) {
        bus_ = g_dbus_connection_new_for_address_sync(
            address,
            static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                              G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr, nullptr);
        g_free(address);
    }
    if (bus_ != nullptr) {
        GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kIntrospection, nullptr);
        // The table is static so it outlives the registration. Only method calls are handled.
        static const GDBusInterfaceVTable vtable{&FakePortal::on_call, nullptr, nullptr, {}};
        g_dbus_connection_register_object(bus_, kPath, node->interfaces[0], &vtable, this, nullptr, nullptr);
        g_dbus_node_info_unref(node);
        // Waits at most 5000 ms and requires a (u) reply. A failed or mistyped reply leaves owned_
        // false.
        GVariant* reply = g_dbus_connection_call_sync(
            bus_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
            g_variant_new("(su)", "org.freedesktop.portal.Desktop", 4u /* do not queue */), G_VARIANT_TYPE("(u)"),
            G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
        if (reply != nullptr) {
            guint32 result = 0;
            g_variant_get(reply, "(u)", &result);
            owned_ = result == 1;  // primary owner
            g_variant_unref(reply);
        }
    }
    {
        std::lock_guard lock(mutex_);
        settled_ = true;
    }
    // From here on the constructor can return. Callers check ready() before relying on the name.
    started_.notify_all();
    g_main_loop_run(loop_);
    if (bus_ != nullptr) {
        // Runs after the loop ends, on the thread that made the connection.
        g_dbus_connection_close_sync(bus_, nullptr, nullptr);
        g_object_unref(bus_);
    }
    g_main_context_pop_thread_default(context_);
}

// scheme_ is set before the signal goes out, so a client that reacts by calling Read gets the new
// value. The signal has no destination, so every listener on the bus can receive it.
void FakePortal::change(unsigned color_scheme) {
    scheme_ = color_scheme;
    g_dbus_connection_emit_signal(bus_, nullptr, kPath, kInterface, "SettingChanged",
                                  g_variant_new("(ssv)", "org.freedesktop.appearance", "color-scheme",
                                                g_variant_new_uint32(color_scheme)),
                                  nullptr);
}

}  // namespace quorvane_test
