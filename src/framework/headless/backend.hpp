#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "framework/backend.hpp"
#include "framework/headless/desktop.hpp"

namespace quorvane_lib::framework::headless {

// The window requests the headless backend records.
enum class Op {
    Create,
    Show,
    Hide,
    Focus,
    Unminimize,
    SetTitle,
    SetFullscreen,
    IsFullscreen,
    SetBackground,
    Destroy,
    SetWebviewBackground,
    SetTheme,
    SystemTheme,
    SetPosition,
    SetSize,
    IgnoreCursor,
    PlaceBelowIcons,
    Monitors,
};

struct Request {
    Op op;
    std::string label;
    std::string detail;  // the title, "true"/"false", "r,g,b,a"; empty otherwise
    friend bool operator==(const Request&, const Request&) = default;
};

struct WindowRecord {
    WindowSpec spec;
    std::string title;
    bool visible = false;
    bool focused = false;
    bool minimized = false;
    bool fullscreen = false;
    std::optional<Rgba> background;
    // The window shows the application's embedded page (as created), not one it was led away to.
    bool app_page = false;
    std::optional<Rgba> webview_background;
    std::optional<Theme> theme;  // none follows the system
    std::optional<std::pair<std::int32_t, std::int32_t>> position;
    std::optional<std::pair<std::uint32_t, std::uint32_t>> physical_size;
    bool ignores_cursor = false;
    bool below_icons = false;
};

// Folder dialogs answered from a script that the test writes. Each answer is a function
// run on the thread that waits for the dialog, so a test can keep a dialog open.
class ScriptedDialogs final : public DialogService {
public:
    using Answer = std::function<Result<std::optional<Location>>(const FolderDialog&)>;

    explicit ScriptedDialogs(Backend& backend) : backend_(backend) {}

    void push(Answer answer);
    void push_cancel();
    void push_path(std::filesystem::path path);
    void push_location(std::string uri);
    std::vector<std::string> titles_shown() const;

    Result<std::optional<Location>> pick_folder(const FolderDialog& dialog) override;

private:
    Backend& backend_;
    mutable std::mutex mutex_;
    std::deque<Answer> answers_;       // guarded by mutex_
    std::vector<std::string> shown_;   // guarded by mutex_
};

// A backend without a display. It runs its own main-loop thread, records every window
// request, can be told to refuse them, records the events each window's page receives
// and lets a test call commands as a page of a given window would.
class HeadlessBackend final : public Backend {
public:
    HeadlessBackend();
    ~HeadlessBackend() override;

    // Ends the main loop: queued jobs are abandoned and later posts are refused.
    void stop_loop();

    // --- inspection and fault injection
    std::vector<Request> requests() const;
    std::optional<WindowRecord> window(const std::string& label) const;
    // Every later request of this kind fails with `message` until cleared.
    void fail(Op op, std::string message);
    void clear_failures();
    struct Delivered {
        std::string event;
        std::string payload;
        std::vector<std::uint64_t> listeners;
    };
    std::vector<Delivered> delivered(const std::string& label) const;
    ScriptedDialogs& scripted_dialogs() { return dialogs_; }
    HeadlessDesktop& desktop() { return desktop_; }

    // --- acting as the pages and the user
    // A call from the page of window `label`; the future holds the answer. It comes from the
    // application's own page only while that window exists and still shows it.
    std::future<Reply> invoke(const std::string& label, const std::string& command, std::string args_json = "{}");
    // The window's web view now shows a page from elsewhere (a link followed, a redirect).
    void show_foreign_page(const std::string& label);
    // The window's web process crashed; the window loads its page again (fires PageEnded).
    void page_crashed(const std::string& label);
    // The user resized the window (fires the resize event).
    void resize(const std::string& label, Size size);
    // The system's appearance changed: every window hears it (ThemeChanged).
    void set_system_theme(Theme theme);
    void set_monitors(std::vector<Monitor> monitors);
    // Code passed to quit(), once the loop was asked to end.
    std::optional<int> quit_code() const;
    // The user closed the window.
    void user_close(const std::string& label);
    // The user minimised or hid the window.
    void minimize(const std::string& label);
    void user_hide(const std::string& label);

    // --- Backend
    bool post_to_main(std::function<void(bool run)> job) override;
    bool on_main_thread() const override;
    int run_loop() override;
    void quit(int code) override;
    Result<void> create_window(const WindowSpec& spec) override;
    Result<void> show_window(std::string_view label) override;
    Result<void> hide_window(std::string_view label) override;
    Result<void> focus_window(std::string_view label) override;
    Result<void> unminimize_window(std::string_view label) override;
    Result<void> set_title(std::string_view label, std::string_view title) override;
    Result<void> set_fullscreen(std::string_view label, bool fullscreen) override;
    Result<bool> is_fullscreen(std::string_view label) override;
    Result<void> set_background(std::string_view label, Rgba colour) override;
    Result<void> set_webview_background(std::string_view label, Rgba colour) override;
    Result<void> set_theme(std::string_view label, std::optional<Theme> theme) override;
    Result<Theme> system_theme(std::string_view label) override;
    Result<void> set_position(std::string_view label, std::int32_t x, std::int32_t y) override;
    Result<void> set_physical_size(std::string_view label, std::uint32_t width, std::uint32_t height) override;
    Result<void> set_ignore_cursor_events(std::string_view label, bool ignore) override;
    Result<void> place_below_icons(std::string_view label) override;
    Result<void> destroy_window(std::string_view label) override;
    Result<std::vector<Monitor>> monitors() override;
    void deliver_event(std::string_view label, const EventDelivery& delivery) override;
    DialogService& dialogs() override { return dialogs_; }
    Opener& opener() override { return desktop_; }
    Clipboard& clipboard() override { return desktop_; }
    MenuHost& menu_host() override { return desktop_; }
    TrayHost& tray_host() override { return desktop_; }

private:
    // The main loop's own state. The loop thread holds a reference of its own, because the job
    // it runs may drop the last handle on the application and so destroy this backend.
    struct MainLoop {
        std::mutex mutex;
        std::condition_variable posted;
        bool stopped = false;                          // guarded by mutex
        std::deque<std::function<void(bool)>> jobs;    // guarded by mutex
    };
    static void run_loop(MainLoop& loop);
    // Records the request; returns the failure injected for `op`, if any. Caller holds mutex_.
    std::optional<Error> record(Op op, std::string_view label, std::string detail);
    WindowRecord* find(std::string_view label);  // caller holds mutex_
    Result<void> apply(Op op, std::string_view label, std::string detail, const std::function<void(WindowRecord&)>& change);

    mutable std::mutex mutex_;
    std::vector<Request> requests_;                             // guarded by mutex_
    std::map<std::string, WindowRecord, std::less<>> windows_;  // guarded by mutex_
    std::map<Op, std::string> failures_;                        // guarded by mutex_
    std::map<std::string, std::vector<Delivered>, std::less<>> delivered_;  // guarded by mutex_
    Theme system_theme_ = Theme::Dark;                           // guarded by mutex_
    std::vector<Monitor> monitors_{Monitor{0, 0, 1920, 1080}};   // guarded by mutex_
    std::optional<int> quit_code_;                               // guarded by mutex_
    std::condition_variable quit_asked_;                         // with mutex_
    ScriptedDialogs dialogs_;
    HeadlessDesktop desktop_{*this};
    std::shared_ptr<MainLoop> loop_ = std::make_shared<MainLoop>();
    std::thread main_thread_;
};

}  // namespace quorvane_lib::framework::headless
