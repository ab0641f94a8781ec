#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "framework/app_menu.hpp"
#include "framework/channel.hpp"
#include "framework/clipboard.hpp"
#include "framework/dialogs.hpp"
#include "framework/error.hpp"
#include "framework/opener.hpp"
#include "framework/tray.hpp"
#include "framework/window.hpp"

namespace quorvane_lib::framework {

// One event as it reaches one window's page: the page's listeners (by the ids the
// framework gave them) each receive the payload.
struct EventDelivery {
    std::string event;
    std::string payload;  // JSON text
    std::vector<std::uint64_t> listeners;
};

// What happens to a window that the framework reports to the application.
enum class WindowEventKind {
    Resized,
    Focused,
    Unfocused,
    CloseRequested,
    Destroyed,
    ThemeChanged,
    PageEnded,
    PageError
};

// Why a window's page ended without being asked to: its web process crashed, or was ended for
// using more memory than the engine allows.
enum class PageEndReason { Crashed, OutOfMemory };

struct PageEnd {
    PageEndReason reason;
    // The window loads its page again; false once its page has ended too often in a short time.
    bool reloaded;
};

struct WindowEvent {
    WindowEventKind kind;
    std::optional<Size> size;    // with Resized
    std::optional<Theme> theme;  // with ThemeChanged: the system's new appearance
    std::optional<PageEnd> page_end = std::nullopt;  // with PageEnded
    std::optional<std::string> page_error = std::nullopt;  // with PageError: what the page reported
};

// A call from a page as the backend receives it.
struct PageCall {
    Caller caller;
    std::string command;
    std::string args_json;  // the argument object as the page sent it
    Responder responder;
};

// The framework side that a backend reports to.
class BackendHost {
public:
    virtual void page_call(PageCall call) = 0;
    virtual void window_event(const std::string& label, const WindowEvent& event) = 0;
    // The user asked the program to end with `code` (the application menu's Quit); the
    // application decides, as for any other exit request.
    virtual void request_exit(std::optional<int> code) = 0;

protected:
    ~BackendHost() = default;
};

// The toolkit behind the framework: the real one drives GTK and WebKitGTK, the
// headless one records requests for tests. Toolkit types never appear here.
class Backend {
public:
    virtual ~Backend() = default;

    // --- the main loop
    // Queues `job` on the main loop. It is later called with true to run, or with false
    // when the loop stopped before it ran. Returns false, without calling `job`, when
    // the loop has already stopped.
    virtual bool post_to_main(std::function<void(bool run)> job) = 0;
    virtual bool on_main_thread() const = 0;
    // Runs the main loop on the calling thread (the real toolkit's: the process's main thread)
    // until quit() and returns quit's code.
    virtual int run_loop() = 0;
    // Ends run_loop() with `code`; callable from any thread, also before run_loop() started.
    virtual void quit(int code) = 0;

    // --- windows; called on the main thread only
    virtual Result<void> create_window(const WindowSpec& spec) = 0;
    virtual Result<void> show_window(std::string_view label) = 0;
    virtual Result<void> hide_window(std::string_view label) = 0;
    virtual Result<void> focus_window(std::string_view label) = 0;
    virtual Result<void> unminimize_window(std::string_view label) = 0;
    virtual Result<void> set_title(std::string_view label, std::string_view title) = 0;
    virtual Result<void> set_fullscreen(std::string_view label, bool fullscreen) = 0;
    virtual Result<bool> is_fullscreen(std::string_view label) = 0;
    virtual Result<void> set_background(std::string_view label, Rgba colour) = 0;
    virtual Result<void> destroy_window(std::string_view label) = 0;
    // A backend that cannot do one of these answers it with a failure.
    virtual Result<void> set_webview_background(std::string_view label, Rgba colour);
    virtual Result<void> set_theme(std::string_view label, std::optional<Theme> theme);
    virtual Result<Theme> system_theme(std::string_view label);
    virtual Result<void> set_position(std::string_view label, std::int32_t x, std::int32_t y);
    virtual Result<void> set_physical_size(std::string_view label, std::uint32_t width, std::uint32_t height);
    virtual Result<void> set_ignore_cursor_events(std::string_view label, bool ignore);
    virtual Result<void> place_below_icons(std::string_view label);
    // The displays now available; called on the main thread only.
    virtual Result<std::vector<Monitor>> monitors();

    // --- the page channel; called from the framework's event thread, in emission order
    virtual void deliver_event(std::string_view label, const EventDelivery& delivery) = 0;

    // --- services
    virtual DialogService& dialogs() = 0;
    // The desktop around the windows. A backend without one of them answers every request
    // to it with a failure.
    virtual Opener& opener();
    virtual Clipboard& clipboard();
    virtual MenuHost& menu_host();
    virtual TrayHost& tray_host();

    // The framework attaches itself once, before the backend is used.
    void attach(BackendHost* host) { host_ = host; }

protected:
    BackendHost* host() const { return host_; }

private:
    BackendHost* host_ = nullptr;
};

}  // namespace quorvane_lib::framework
