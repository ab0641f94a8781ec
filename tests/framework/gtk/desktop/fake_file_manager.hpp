#pragma once

// org.freedesktop.FileManager1 on the private bus, served from a thread of its own, recording
// the URIs of every ShowItems call.

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gio/gio.h>

namespace quorvane_test {

class FakeFileManager {
public:
    explicit FakeFileManager(const std::string& bus_address);
    ~FakeFileManager();

    // The URIs of each call so far, waiting up to five seconds for `count` calls.
    std::vector<std::vector<std::string>> calls(std::size_t count);

private:
    static void on_call(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method,
                        GVariant* parameters, GDBusMethodInvocation* invocation, gpointer self);

    GMainContext* context_ = nullptr;
    GMainLoop* loop_ = nullptr;
    GDBusConnection* connection_ = nullptr;
    std::mutex mutex_;
    std::condition_variable changed_;
    bool ready_ = false;                                  // guarded by mutex_
    std::vector<std::vector<std::string>> calls_;         // guarded by mutex_
    std::thread thread_;
};

}  // namespace quorvane_test
