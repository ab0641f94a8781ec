#include "framework/gtk/desktop/fake_file_manager.hpp"

#include <chrono>

namespace quorvane_test {

namespace {

// Introspection data for the one method served: ShowItems takes an array of URI strings and a
// startup id and has no out arguments. on_call matches on this method name.
constexpr const char* kInterface =
    "<node><interface name='org.freedesktop.FileManager1'>"
    "<method name='ShowItems'><arg type='as' name='URIs' direction='in'/>"
    "<arg type='s' name='StartupId' direction='in'/></method>"
    "</interface></node>";

}  // namespace

FakeFileManager::FakeFileManager(const std::string& bus_address) {
    // The lambda captures bus_address by value, so the thread holds its own copy of the string.
    thread_ = std::thread([this, bus_address] {
        context_ = g_main_context_new();
        // The context must be the thread default before the object is registered, so that method
        // calls are dispatched to this thread's loop and on_call runs here.
        g_main_context_push_thread_default(context_);
        loop_ = g_main_loop_new(context_, FALSE);
        // These flags make this an authenticated client of a message bus, so the connection has
        // its unique name before RequestName is sent.
        connection_ = g_dbus_connection_new_for_address_sync(
            bus_address.c_str(),
            GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT | G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr, nullptr);
        GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kInterface, nullptr);
        // The table is static so it outlives the registration. Only method calls are handled;
        // property get and set stay null.
        static const GDBusInterfaceVTable vtable{on_call, nullptr, nullptr, {}};
        // this is passed as user data, and on_call casts it back.
        g_dbus_connection_register_object(connection_, "/org/freedesktop/FileManager1", node->interfaces[0], &vtable, this,
                                          nullptr, nullptr);
        g_dbus_node_info_unref(node);
        // The name is taken synchronously, before ready_ is set, so a test that starts after the
        // constructor returns finds it owned. The reply is not inspected; its reference is only
        // released.
        GVariant* owned = g_dbus_connection_call_sync(connection_, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                      "org.freedesktop.DBus", "RequestName",
                                                      g_variant_new("(su)", "org.freedesktop.FileManager1", 4u), nullptr,
                                                      G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
        if (owned) g_variant_unref(owned);
        {
            std::lock_guard lock(mutex_);
            ready_ = true;
        }
        changed_.notify_all();
        // Blocks here, serving calls until the destructor's quit runs on this context. The cleanup
        // below then runs on the same thread that created these objects.
        g_main_loop_run(loop_);
        g_object_unref(connection_);
        g_main_loop_unref(loop_);
        // Pops the context before releasing it, pairing the push made at the start.
        g_main_context_pop_thread_default(context_);
        g_main_context_unref(context_);
    });
    // Waits until the thread has sent the name request and set ready_.
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return ready_; });
}

FakeFileManager::~FakeFileManager() {
    // Stopping the loop on its own context, so the quit cannot slip in before the loop runs.
    g_main_context_invoke(context_, [](gpointer loop) -> gboolean {
        g_main_loop_quit(static_cast<GMainLoop*>(loop));
        return G_SOURCE_REMOVE;
    }, loop_);
    // The join waits for the thread to finish cleaning up. Members must stay alive until then,
    // because on_call holds this.
    thread_.join();
}

// Runs on the server thread for every call to the object. Only ShowItems is recorded, but every
// method still gets an empty reply.
void FakeFileManager::on_call(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method,
                              GVariant* parameters, GDBusMethodInvocation* invocation, gpointer data) {
    auto* self = static_cast<FakeFileManager*>(data);
    if (g_strcmp0(method, "ShowItems") == 0) {
        GVariantIter* uris = nullptr;
        const gchar* startup = nullptr;
        // &s borrows the startup id from parameters without copying it. as yields a new iterator,
        // which is freed below.
        g_variant_get(parameters, "(as&s)", &uris, &startup);
        std::vector<std::string> call;
        const gchar* uri = nullptr;
        while (g_variant_iter_loop(uris, "&s", &uri)) call.emplace_back(uri);
        g_variant_iter_free(uris);
        {
            std::lock_guard lock(self->mutex_);
            self->calls_.push_back(std::move(call));
        }
        // Notifies after the lock is released, so a waiter in calls() can take the mutex at once.
        self->changed_.notify_all();
    }
    g_dbus_method_invocation_return_value(invocation, nullptr);
}

// Waits on changed_ until at least count calls are recorded or five seconds pass, and then returns
// a copy of all calls either way. For example, count 2 with one call recorded returns that one
// call after the timeout, so the caller checks the size. A count of 0 returns at once.
std::vector<std::vector<std::string>> FakeFileManager::calls(std::size_t count) {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, std::chrono::seconds(5), [&] { return calls_.size() >= count; });
    return calls_;
}

}  // namespace quorvane_test
