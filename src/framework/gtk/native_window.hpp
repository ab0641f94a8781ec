#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "framework/backend.hpp"
#include "framework/gtk/backend.hpp"

namespace quorvane_lib::framework::gtk {

class MainLoop;

// What a window reports to, and the shared things it is built with. All on the main thread.
struct WindowServices {
    WebKitWebContext* context;
    const Options* options;
    MainLoop* loop;
    std::function<BackendHost*()> host;
    // Called once the toolkit destroyed the window, after the host heard of it.
    std::function<void(const std::string& label)> forget;
};

// One top-level window with its web view and its own user-content manager, so every call that
// arrives through it is known to come from this window's page.
class NativeWindow {
public:
    NativeWindow(const WindowSpec& spec, WindowServices services);
    ~NativeWindow();
    NativeWindow(const NativeWindow&) = delete;
    NativeWindow& operator=(const NativeWindow&) = delete;

    const std::string& label() const { return label_; }
    GtkWindow* window() const { return GTK_WINDOW(window_); }

    void show();
    void hide();
    void focus();
    void unminimize();
    void set_title(const std::string& title);
    void set_fullscreen(bool fullscreen);
    bool fullscreen() const { return fullscreen_; }
    // The window's own colour and its web view's (shown before the page paints).
    void set_background(Rgba colour);
    void set_webview_background(Rgba colour);
    void minimize();
    // Physical pixels of the display coordinate space.
    void set_position(std::int32_t x, std::int32_t y);
    void set_physical_size(std::uint32_t width, std::uint32_t height);
    // Every click and scroll goes through to what lies below: an empty input shape.
    void set_ignore_cursor_events(bool ignore);
    // The desktop picture's hints: desktop type, below other windows, on every workspace, out of
    // the task list and the pager, never focused. Takes effect when the window is next mapped.
    void place_below_icons();
    // Destroys the toolkit window; the destroyed notice follows synchronously.
    void destroy();
    void run_script(const std::string& script);

private:
    static void on_size_allocate(GtkWidget*, GdkRectangle* allocation, NativeWindow* self);
    static gboolean on_window_state(GtkWidget*, GdkEventWindowState* event, NativeWindow* self);
    static gboolean on_map(GtkWidget*, GdkEvent*, NativeWindow* self);
    static gboolean on_visibility(GtkWidget*, GdkEventVisibility* event, NativeWindow* self);
    static gboolean on_focus_in(GtkWidget*, GdkEvent*, NativeWindow* self);
    static gboolean on_focus_out(GtkWidget*, GdkEvent*, NativeWindow* self);
    static gboolean on_delete(GtkWidget*, GdkEvent*, NativeWindow* self);
    static void on_destroy(GtkWidget*, NativeWindow* self);
    static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                     NativeWindow* self);
    static GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction*, NativeWindow* self);
    static void on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason reason,
                                          NativeWindow* self);
    static void on_uri_changed(WebKitWebView* view, GParamSpec*, NativeWindow* self);
    static void on_load_changed(WebKitWebView*, WebKitLoadEvent event, NativeWindow* self);
    static gboolean on_message(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply,
                               NativeWindow* self);

    void report(WindowEventKind kind, std::optional<Size> size = std::nullopt);
    // Loads the page again at page_, counted against the reload limit.
    void load_page_again(gint64 now);
    // A page left ended is loaded once more when its window is brought forward.
    void load_left_page();
    void apply_input_shape();
    Size current_size() const;
    int scale() const;

    std::string label_;
    // The address on the page's own origin that the view last showed, fragment included: the page
    // loads again there after its web process ended, as a browser reloads a page where it was.
    std::string page_;
    // The page's web process ended too often in a short time and the page was left ended.
    bool page_left_ = false;
    WindowServices services_;
    GtkWidget* window_ = nullptr;
    WebKitUserContentManager* content_ = nullptr;
    WebKitWebView* view_ = nullptr;
    GtkCssProvider* css_ = nullptr;
    bool resizable_ = true;
    bool fullscreen_ = false;
    bool ignore_cursor_events_ = false;
    bool rest_when_covered_ = false;
    bool tell_page_when_covered_ = false;
    // What the page was last told: whether another window covers this one whole.
    bool covered_ = false;
    std::optional<Size> last_size_;
    // When the page was last loaded again after its web process ended (monotonic microseconds).
    std::vector<gint64> page_reloads_;
    // Shared with replies in flight: false once the window is gone, so a late reply is dropped.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace quorvane_lib::framework::gtk
