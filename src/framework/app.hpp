#pragma once

#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeinfo>
#include <vector>

#include "framework/error.hpp"
#include "framework/runtime.hpp"
#include "framework/state.hpp"
#include "framework/window.hpp"

namespace quorvane_lib::framework {

class Core;
class DialogService;
class AppHandle;

// What the main loop reports to the application.
enum class RunEventKind {
    // Someone asked to leave the loop: with a code (the program's own quit), or without one
    // (the last window closed). The handler may refuse.
    ExitRequested,
    // The loop has ended; the process is about to end with `code`.
    Exit,
};
struct RunEvent {
    RunEventKind kind;
    std::optional<int> code;
};
// Returns true to refuse an ExitRequested; ignored for Exit.
using RunEventHandler = std::function<bool(const AppHandle&, const RunEvent&)>;

class AssetScope;

// The application as every part of the program reaches it: shared state, the
// runtime, events, windows and services. Cheap to copy; all copies are the same app.
class AppHandle {
public:
    explicit AppHandle(std::shared_ptr<Core> core) : core_(std::move(core)) {}

    // --- shared state: one object per type, registered once, alive until the app ends
    template <typename T>
    bool manage(std::shared_ptr<T> value) const {
        return states().manage<T>(std::move(value));
    }
    template <typename T, typename... Args>
    bool manage_new(Args&&... args) const {
        return manage<T>(std::make_shared<T>(std::forward<Args>(args)...));
    }
    template <typename T>
    T* try_state() const {
        return states().try_get<T>();
    }
    // For objects registered at setup, before any caller can exist: a missing one is a
    // programming error, reported as std::logic_error.
    template <typename T>
    T& state() const {
        if (T* found = try_state<T>()) return *found;
        throw std::logic_error(std::string("no managed state of type ") + typeid(T).name());
    }

    Runtime& runtime() const;

    // --- events: queued and delivered in emission order; never waits for a page
    // To every window.
    Result<void> emit(std::string_view event, std::string payload_json = "null") const;
    // To the window with this label only.
    Result<void> emit_to(std::string_view label, std::string_view event, std::string payload_json = "null") const;
    template <typename Json>
        requires requires(const Json& j) { j.dump(); }
    Result<void> emit(std::string_view event, const Json& payload) const {
        return emit(event, dump(payload));
    }
    template <typename Json>
        requires requires(const Json& j) { j.dump(); }
    Result<void> emit_to(std::string_view label, std::string_view event, const Json& payload) const {
        return emit_to(label, event, dump(payload));
    }

    // Waits until everything emitted before the call has been handed to the pages.
    void flush_events() const;

    // --- windows
    Result<Window> create_window(WindowSpec spec) const;
    std::optional<Window> window(std::string_view label) const;
    std::vector<std::string> window_labels() const;  // in creation order

    // --- the main loop
    // Runs the main loop on the calling thread until the application exits and returns the exit
    // code; `handler` hears exit requests (and may refuse those without a code) and the exit.
    int run(RunEventHandler handler) const;
    // Asks to leave the main loop with `code`.
    void exit(int code) const;
    // The displays now available.
    Result<std::vector<Monitor>> monitors() const;

    // Runs `job` on the main thread. The future holds its value, or an Error once the
    // loop has stopped (also for jobs queued when it stopped). Never wait on it from
    // the main thread itself.
    template <typename F>
    auto run_on_main(F job) const -> std::future<Result<std::invoke_result_t<F&>>> {
        using R = std::invoke_result_t<F&>;
        auto promise = std::make_shared<std::promise<Result<R>>>();
        auto future = promise->get_future();
        bool queued = post_to_main([promise, job = std::move(job)](bool run) mutable {
            if (!run) {
                promise->set_value(failure("the event loop has stopped"));
                return;
            }
            try {
                if constexpr (std::is_void_v<R>) {
                    job();
                    promise->set_value(Result<void>{});
                } else {
                    promise->set_value(Result<R>(job()));
                }
            } catch (...) {
                promise->set_exception(std::current_exception());
            }
        });
        if (!queued) promise->set_value(failure("the event loop has stopped"));
        return future;
    }
    bool on_main_thread() const;

    // --- services
    DialogService& dialogs() const;
    AssetScope& asset_scope() const;

    const std::shared_ptr<Core>& core() const { return core_; }

private:
    template <typename Json>
    static std::string dump(const Json& payload) {
        // Text from files and the network may hold invalid UTF-8: replace it rather than throw.
        return payload.dump(-1, ' ', false, Json::error_handler_t::replace);
    }
    StateRegistry& states() const;
    bool post_to_main(std::function<void(bool)> job) const;

    std::shared_ptr<Core> core_;
};

}  // namespace quorvane_lib::framework
