#pragma once
// The desktop portal's settings interface, served on the session bus from a thread of its own, so
// the appearance can be tested without a desktop. Only "org.freedesktop.appearance color-scheme".

#include <gio/gio.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace quorvane_test {

class FakePortal {
public:
    explicit FakePortal(unsigned color_scheme);
    ~FakePortal();
    FakePortal(const FakePortal&) = delete;
    FakePortal& operator=(const FakePortal&) = delete;

    // Whether the name was taken on the bus.
    bool ready() const { return owned_; }
    // Changes the setting and sends the change signal, as the portal does.
    void change(unsigned color_scheme);

private:
    void serve();
    static void on_call(GDBusConnection*, const char*, const char*, const char*, const char* method,
                        GVariant* parameters, GDBusMethodInvocation* invocation, gpointer self);

    std::atomic<unsigned> scheme_;
    GMainContext* context_ = g_main_context_new();
    GMainLoop* loop_ = g_main_loop_new(context_, FALSE);
    GDBusConnection* bus_ = nullptr;
    std::mutex mutex_;
    std::condition_variable started_;
    bool settled_ = false;  // guarded by mutex_
    std::atomic<bool> owned_{false};
    std::thread thread_;
};

}  // namespace quorvane_test
