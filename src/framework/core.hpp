#pragma once

// The application's shared core. Internal to the framework: the rest of the program
// holds an AppHandle or a Window.

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "framework/app.hpp"
#include "framework/asset_scope.hpp"
#include "framework/backend.hpp"
#include "framework/events.hpp"
#include "framework/grants.hpp"
#include "framework/invocation.hpp"
#include "framework/runtime.hpp"
#include "framework/state.hpp"

namespace quorvane_lib::framework {

class Core final : public BackendHost, public std::enable_shared_from_this<Core> {
public:
    struct Parts {
        std::unique_ptr<Backend> backend;
        Runtime* runtime = nullptr;
        GrantTable grants;
        ScopePatterns asset_scope;
        CommandHandler commands;
        WindowEventHandler window_events;
    };
    explicit Core(Parts parts);
    ~Core();

    Backend& backend() { return *backend_; }
    Runtime& runtime() { return *runtime_; }
    StateRegistry& states() { return states_; }
    EventHub& events() { return *events_; }
    AssetScope& asset_scope() { return asset_scope_; }

    // Runs a window request on the main thread (directly when already there) and waits.
    template <typename T>
    Result<T> on_main(std::function<Result<T>(Backend&)> request) {
        if (backend_->on_main_thread()) return request(*backend_);
        auto self = shared_from_this();
        auto future = AppHandle(self).run_on_main([self, request] { return request(*self->backend_); });
        // A task worker waiting for the main thread lets another worker take its place, so tasks
        // that open or show windows never starve the others.
        Runtime::WaitScope waiting;
        auto outcome = future.get();
        if (!outcome) return tl::unexpected(outcome.error());
        return std::move(*outcome);
    }

    Result<Window> create_window(WindowSpec spec);
    bool has_window(std::string_view label) const;
    std::vector<std::string> window_labels() const;

    // BackendHost
    void page_call(PageCall call) override;
    void window_event(const std::string& label, const WindowEvent& event) override;

    // The main loop and the way out of it.
    int run(RunEventHandler handler);
    void request_exit(std::optional<int> code) override;

private:
    void page_operation(const std::string& label, const std::string& command, const Arguments& arguments,
                        const Responder& responder);

    std::unique_ptr<Backend> backend_;
    Runtime* runtime_;
    GrantTable grants_;  // fixed after construction
    CommandHandler commands_;
    WindowEventHandler window_events_;
    StateRegistry states_;
    AssetScope asset_scope_;
    mutable std::mutex run_mutex_;
    RunEventHandler run_events_;  // guarded by run_mutex_; set while run() runs
    mutable std::mutex windows_mutex_;
    std::vector<std::string> windows_;  // guarded by windows_mutex_; labels in creation order
    // Last, so it stops first: its thread delivers through the backend.
    std::unique_ptr<EventHub> events_;
};

}  // namespace quorvane_lib::framework
