#include "framework/gtk/native_window.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cstdint>
#include <utility>

#include <nlohmann/json.hpp>

#include "framework/gtk/host_script.hpp"
#include "framework/gtk/main_loop.hpp"
#include "framework/gtk/page_scheme.hpp"
#include "framework/gtk/user_time.hpp"

namespace quorvane_lib::framework::gtk {

namespace {

WebKitHardwareAccelerationPolicy policy_of(HardwareAcceleration acceleration) {
    switch (acceleration) {
        case HardwareAcceleration::Always:
            return WEBKIT_HARDWARE_ACCELERATION_POLICY_ALWAYS;
        case HardwareAcceleration::Never:
            return WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER;
        case HardwareAcceleration::OnDemand:
            break;
    }
    return WEBKIT_HARDWARE_ACCELERATION_POLICY_ON_DEMAND;
}

// A page whose web process ends again and again (one that takes it down as it loads) is loaded
// again at most this often in this time, and then left as it is: a crash loop would take a core.
constexpr std::size_t kMostPageReloads = 3;
constexpr gint64 kPageReloadSpanUs = 60 * G_USEC_PER_SEC;

GdkRGBA gdk_colour(Rgba c) {
    return GdkRGBA{c.r / 255.0, c.g / 255.0, c.b / 255.0, c.a / 255.0};
}

// A reply held until the command answers. WebKit objects are only touched on the main thread.
struct PendingReply {
    WebKitScriptMessageReply* reply;
    JSCContext* context;
    std::shared_ptr<bool> window_alive;

    PendingReply(WebKitScriptMessageReply* r, JSCContext* c, std::shared_ptr<bool> alive)
        : reply(webkit_script_message_reply_ref(r)), context(JSC_CONTEXT(g_object_ref(c))), window_alive(std::move(alive)) {}
    ~PendingReply() {
        if (g_main_context_is_owner(nullptr)) {
            release(reply, context);
            return;
        }
        // A responder dropped unanswered on another thread: release on the main thread.
        auto* parts = new std::pair<WebKitScriptMessageReply*, JSCContext*>(reply, context);
        g_idle_add(
            [](gpointer data) {
                auto* owned = static_cast<std::pair<WebKitScriptMessageReply*, JSCContext*>*>(data);
                release(owned->first, owned->second);
                delete owned;
                return G_SOURCE_REMOVE;
            },
            parts);
    }
    static void release(WebKitScriptMessageReply* r, JSCContext* c) {
        webkit_script_message_reply_unref(r);
        g_object_unref(c);
    }
    void send(const Reply& answer) const {
        // A window closed meanwhile: its page is gone, the answer has nowhere to go.
        if (!*window_alive) return;
        std::string envelope = reply_envelope(answer.ok, answer.json);
        JSCValue* value = jsc_value_new_string(context, envelope.c_str());
        webkit_script_message_reply_return_value(reply, value);
        g_object_unref(value);
    }
};

}  // namespace

NativeWindow::NativeWindow(const WindowSpec& spec, WindowServices services)
    : label_(spec.label), services_(std::move(services)) {
    window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    GtkWindow* window = GTK_WINDOW(window_);
    gtk_window_set_default_size(window, static_cast<gint>(spec.size.width), static_cast<gint>(spec.size.height));
    if (spec.centered) gtk_window_set_position(window, GTK_WIN_POS_CENTER);
    resizable_ = spec.resizable;
    gtk_window_set_resizable(window, spec.resizable);
    gtk_window_set_decorated(window, spec.decorations);
    gtk_window_set_focus_on_map(window, spec.focused && spec.focusable);
    gtk_window_set_accept_focus(window, spec.focusable);
    if (spec.all_workspaces) gtk_window_stick(window);
    if (spec.hidden_title && spec.decorations) {
        // A header bar with an empty custom title: no title text, the window's own colour
        // behind the buttons. The real title stays set for the task list.
        GtkWidget* bar = gtk_header_bar_new();
        gtk_header_bar_set_show_close_button(GTK_HEADER_BAR(bar), TRUE);
        gtk_header_bar_set_custom_title(GTK_HEADER_BAR(bar), gtk_label_new(""));
        gtk_style_context_add_class(gtk_widget_get_style_context(bar), "quorvane-hidden-title");
        gtk_widget_show_all(bar);
        gtk_window_set_titlebar(window, bar);
    }
    // After the header bar: taking one on, the window takes over its title, which is none.
    gtk_window_set_title(window, spec.title.c_str());

    content_ = webkit_user_content_manager_new();
    WebKitUserScript* script =
        webkit_user_script_new(host_script(services_.options->asset_base).c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(content_, script);
    webkit_user_script_unref(script);
    webkit_user_content_manager_register_script_message_handler_with_reply(content_, kMessageHandler, nullptr);
    g_signal_connect(content_, (std::string("script-message-with-reply-received::") + kMessageHandler).c_str(),
                     G_CALLBACK(on_message), this);

    WebKitSettings* settings = webkit_settings_new();
    webkit_settings_set_hardware_acceleration_policy(settings, policy_of(services_.options->acceleration));
    webkit_settings_set_media_playback_requires_user_gesture(settings, FALSE);
    webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
    webkit_settings_set_enable_developer_extras(settings, FALSE);
    WebKitWebsitePolicies* policies = webkit_website_policies_new_with_policies("autoplay", WEBKIT_AUTOPLAY_ALLOW, nullptr);
    view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", services_.context, "user-content-manager",
                                         content_, "settings", settings, "website-policies", policies, nullptr));
    g_object_unref(settings);
    g_object_unref(policies);
    g_signal_connect(view_, "decide-policy", G_CALLBACK(on_decide_policy), this);
    g_signal_connect(view_, "create", G_CALLBACK(on_create), this);
    g_signal_connect(view_, "web-process-terminated", G_CALLBACK(on_web_process_terminated), this);
    g_signal_connect(view_, "load-changed", G_CALLBACK(on_load_changed), this);
    g_signal_connect(view_, "notify::uri", G_CALLBACK(on_uri_changed), this);
    gtk_widget_set_can_focus(GTK_WIDGET(view_), spec.focusable);
    // The minimum belongs to the page area: asked of the web view, the window adds its title bar
    // and frame on top (geometry hints on the window would count them in).
    if (spec.min_size) {
        gtk_widget_set_size_request(GTK_WIDGET(view_), static_cast<gint>(spec.min_size->width),
                                    static_cast<gint>(spec.min_size->height));
    }
    gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));
    gtk_widget_show(GTK_WIDGET(view_));

    if (spec.background) set_background(*spec.background);

    g_signal_connect(window_, "size-allocate", G_CALLBACK(on_size_allocate), this);
    g_signal_connect(window_, "window-state-event", G_CALLBACK(on_window_state), this);
    g_signal_connect(window_, "map-event", G_CALLBACK(on_map), this);
    rest_when_covered_ = spec.rest_when_covered;
    tell_page_when_covered_ = spec.tell_page_when_covered;
    if (rest_when_covered_ || tell_page_when_covered_) {
        gtk_widget_add_events(window_, GDK_VISIBILITY_NOTIFY_MASK);
        g_signal_connect(window_, "visibility-notify-event", G_CALLBACK(on_visibility), this);
    }
    g_signal_connect(window_, "focus-in-event", G_CALLBACK(on_focus_in), this);
    g_signal_connect(window_, "focus-out-event", G_CALLBACK(on_focus_out), this);
    g_signal_connect(window_, "delete-event", G_CALLBACK(on_delete), this);
    g_signal_connect(window_, "destroy", G_CALLBACK(on_destroy), this);

    if (spec.fullscreen) gtk_window_fullscreen(window);
    page_ = std::string(kPageOrigin) + (spec.page.starts_with('/') ? "" : "/") + spec.page;
    webkit_web_view_load_uri(view_, page_.c_str());
    if (spec.visible) gtk_widget_show(window_);
}

NativeWindow::~NativeWindow() {
    *alive_ = false;
    // The view outlives this object when the window is being destroyed already.
    if (view_ != nullptr) g_signal_handlers_disconnect_by_data(view_, this);
    if (window_ != nullptr) {
        g_signal_handlers_disconnect_by_data(window_, this);
        gtk_widget_destroy(window_);
    }
    if (content_ != nullptr) {
        g_signal_handlers_disconnect_by_data(content_, this);
        g_object_unref(content_);
    }
    if (css_ != nullptr) {
        gtk_style_context_remove_provider_for_screen(gdk_screen_get_default(), GTK_STYLE_PROVIDER(css_));
        g_object_unref(css_);
    }
}

void NativeWindow::show() { gtk_widget_show(window_); }
void NativeWindow::hide() { gtk_widget_hide(window_); }

void NativeWindow::focus() {
    load_left_page();
    GtkWindow* window = GTK_WINDOW(window_);
    gtk_window_deiconify(window);
    gtk_widget_show(window_);
    gtk_window_present_with_time(window, user_time(window_));
}

void NativeWindow::unminimize() { gtk_window_deiconify(GTK_WINDOW(window_)); }

void NativeWindow::set_title(const std::string& title) { gtk_window_set_title(GTK_WINDOW(window_), title.c_str()); }

void NativeWindow::set_fullscreen(bool fullscreen) {
    if (fullscreen) {
        gtk_window_fullscreen(GTK_WINDOW(window_));
    } else {
        gtk_window_unfullscreen(GTK_WINDOW(window_));
    }
}

void NativeWindow::set_background(Rgba colour) {
    set_webview_background(colour);
    if (css_ == nullptr) {
        css_ = gtk_css_provider_new();
        gtk_style_context_add_provider_for_screen(gtk_widget_get_screen(window_), GTK_STYLE_PROVIDER(css_),
                                                  GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
        gtk_widget_set_name(window_, ("quorvane-" + label_).c_str());
    }
    // The window and a hidden title's header bar take the colour.
    std::string css = fmt::format("#quorvane-{0}, #quorvane-{0} headerbar.quorvane-hidden-title {{ background: rgba({1},{2},{3},{4:.4f}); }}",
                                  label_, colour.r, colour.g, colour.b, colour.a / 255.0);
    gtk_css_provider_load_from_data(css_, css.c_str(), -1, nullptr);
}

void NativeWindow::set_webview_background(Rgba colour) {
    GdkRGBA rgba = gdk_colour(colour);
    webkit_web_view_set_background_color(view_, &rgba);
}

void NativeWindow::minimize() { gtk_window_iconify(GTK_WINDOW(window_)); }

int NativeWindow::scale() const { return std::max(1, gtk_widget_get_scale_factor(window_)); }

void NativeWindow::set_position(std::int32_t x, std::int32_t y) {
    gtk_window_move(GTK_WINDOW(window_), x / scale(), y / scale());
}

void NativeWindow::set_physical_size(std::uint32_t width, std::uint32_t height) {
    auto logical = [this](std::uint32_t pixels) {
        return static_cast<gint>(std::clamp<std::uint32_t>(pixels / static_cast<std::uint32_t>(scale()), 1, G_MAXINT16));
    };
    // A window the user cannot resize keeps its natural size unless asked for this one.
    if (!resizable_) gtk_widget_set_size_request(window_, logical(width), logical(height));
    gtk_window_resize(GTK_WINDOW(window_), logical(width), logical(height));
}

void NativeWindow::set_ignore_cursor_events(bool ignore) {
    ignore_cursor_events_ = ignore;
    apply_input_shape();
}

void NativeWindow::apply_input_shape() {
    if (ignore_cursor_events_) {
        cairo_region_t* nothing = cairo_region_create();
        gtk_widget_input_shape_combine_region(window_, nothing);
        cairo_region_destroy(nothing);
    } else {
        gtk_widget_input_shape_combine_region(window_, nullptr);
    }
}

void NativeWindow::place_below_icons() {
    GtkWindow* window = GTK_WINDOW(window_);
    gtk_window_set_type_hint(window, GDK_WINDOW_TYPE_HINT_DESKTOP);
    gtk_window_set_keep_below(window, TRUE);
    gtk_window_stick(window);
    gtk_window_set_skip_taskbar_hint(window, TRUE);
    gtk_window_set_skip_pager_hint(window, TRUE);
    gtk_window_set_accept_focus(window, FALSE);
    gtk_window_set_focus_on_map(window, FALSE);
    gtk_window_set_decorated(window, FALSE);
}

void NativeWindow::destroy() { gtk_widget_destroy(window_); }

void NativeWindow::run_script(const std::string& script) {
    webkit_web_view_evaluate_javascript(view_, script.c_str(), -1, nullptr, nullptr, nullptr, nullptr, nullptr);
}

Size NativeWindow::current_size() const {
    gint width = 0, height = 0;
    gtk_window_get_size(GTK_WINDOW(window_), &width, &height);
    return Size{static_cast<double>(width), static_cast<double>(height)};
}

void NativeWindow::report(WindowEventKind kind, std::optional<Size> size) {
    if (BackendHost* host = services_.host()) host->window_event(label_, WindowEvent{kind, size, std::nullopt});
}

void NativeWindow::on_size_allocate(GtkWidget*, GdkRectangle*, NativeWindow* self) {
    Size size = self->current_size();
    if (self->last_size_ == size) return;
    self->last_size_ = size;
    self->report(WindowEventKind::Resized, size);
}

gboolean NativeWindow::on_window_state(GtkWidget*, GdkEventWindowState* event, NativeWindow* self) {
    if ((event->changed_mask & GDK_WINDOW_STATE_FULLSCREEN) != 0) {
        self->fullscreen_ = (event->new_window_state & GDK_WINDOW_STATE_FULLSCREEN) != 0;
        // Window managers order the state change and the new size differently: the page hears
        // of the change either way, and again when the size follows.
        Size size = self->current_size();
        self->last_size_ = size;
        self->report(WindowEventKind::Resized, size);
    }
    return FALSE;
}

// A window manager that frames the window copies its input shape to the frame only when told of a
// change after it took the window on (openbox does so), so a shape set before mapping left the
// frame taking every click. Setting it again once mapped tells it.
gboolean NativeWindow::on_map(GtkWidget*, GdkEvent*, NativeWindow* self) {
    if (self->ignore_cursor_events_) self->apply_input_shape();
    return FALSE;
}

// A page that is told only hears of the change and keeps drawing. Unmapping the view, while it keeps
// its place and size, is what makes the engine take the page for hidden: its animation frames stop,
// and so does every frame the compositor would draw unseen.
gboolean NativeWindow::on_visibility(GtkWidget*, GdkEventVisibility* event, NativeWindow* self) {
    const bool shown = event->state != GDK_VISIBILITY_FULLY_OBSCURED;
    if (self->tell_page_when_covered_ && self->covered_ == shown) {
        self->covered_ = !shown;
        self->run_script(covered_script(self->covered_));
    }
    if (!self->rest_when_covered_) return FALSE;
    GtkWidget* view = GTK_WIDGET(self->view_);
    if (shown == static_cast<bool>(gtk_widget_get_child_visible(view))) return FALSE;
    gtk_widget_set_child_visible(view, shown);
    // Unmapped, the view lost the keyboard focus; it takes it back with its picture, so that a key
    // pressed in the window once it is raised again reaches the page.
    GtkWindow* window = GTK_WINDOW(self->window_);
    if (shown && gtk_widget_get_can_focus(view) && gtk_window_get_focus(window) == nullptr) gtk_widget_grab_focus(view);
    return FALSE;
}

gboolean NativeWindow::on_focus_in(GtkWidget*, GdkEvent*, NativeWindow* self) {
    self->load_left_page();
    self->report(WindowEventKind::Focused);
    return FALSE;
}

gboolean NativeWindow::on_focus_out(GtkWidget*, GdkEvent*, NativeWindow* self) {
    self->report(WindowEventKind::Unfocused);
    return FALSE;
}

gboolean NativeWindow::on_delete(GtkWidget*, GdkEvent*, NativeWindow* self) {
    self->report(WindowEventKind::CloseRequested);
    return FALSE;  // closing a window ends that window
}

void NativeWindow::on_destroy(GtkWidget*, NativeWindow* self) {
    *self->alive_ = false;
    self->window_ = nullptr;  // the toolkit is destroying it already
    std::string label = self->label_;
    auto forget = self->services_.forget;
    self->report(WindowEventKind::Destroyed);
    forget(label);  // deletes self
}

gboolean NativeWindow::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                        NativeWindow*) {
    switch (type) {
        case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION: {
            WebKitNavigationAction* action =
                webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
            const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
            // The page's own origin only, in every frame: another origin never runs inside our window.
            if (is_page_origin(uri) || g_strcmp0(uri, "about:blank") == 0 || g_strcmp0(uri, "about:srcdoc") == 0) {
                webkit_policy_decision_use(decision);
            } else {
                webkit_policy_decision_ignore(decision);
            }
            return TRUE;
        }
        case WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION:
            webkit_policy_decision_ignore(decision);
            return TRUE;
        default:
            return FALSE;
    }
}

GtkWidget* NativeWindow::on_create(WebKitWebView*, WebKitNavigationAction*, NativeWindow*) { return nullptr; }

// A web process that crashed or was ended for its memory leaves the view blank and deaf for good;
// loading the page again starts a new one. One ended through the engine's own call stays ended.
void NativeWindow::on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason reason,
                                             NativeWindow* self) {
    if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API) return;
    const gint64 now = g_get_monotonic_time();
    std::erase_if(self->page_reloads_, [now](gint64 at) { return now - at >= kPageReloadSpanUs; });
    const bool reload = self->page_reloads_.size() < kMostPageReloads;
    self->page_left_ = !reload;
    const PageEnd end{reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT ? PageEndReason::OutOfMemory
                                                                         : PageEndReason::Crashed,
                      reload};
    // Told before the new page loads, so what the host kept for the old page (its listeners) goes
    // before the new one asks for anything.
    if (BackendHost* host = self->services_.host()) {
        host->window_event(self->label_,
                           WindowEvent{WindowEventKind::PageEnded, std::nullopt, std::nullopt, end});
    }
    if (reload) self->load_page_again(now);
}

void NativeWindow::load_page_again(gint64 now) {
    page_left_ = false;
    page_reloads_.push_back(now);
    webkit_web_view_load_uri(view_, page_.c_str());
}

// The user brings the window forward (activates it, or the program shows it): a page left ended
// loads once more. Counted like any reload, a page that takes its process down as it loads ends
// up left again, and only each bringing forward costs another load.
void NativeWindow::load_left_page() {
    if (page_left_) load_page_again(g_get_monotonic_time());
}

// Same-document changes count too (an address the page rewrote in place).
void NativeWindow::on_uri_changed(WebKitWebView* view, GParamSpec*, NativeWindow* self) {
    const char* uri = webkit_web_view_get_uri(view);
    if (uri != nullptr && is_page_origin(uri)) self->page_ = uri;
}

// A page that loads takes itself for seen. One loaded while the window is covered whole (again after
// its web process ended, or first behind another window) would play its clips unseen until the
// window was covered anew: it hears what the window already knows.
void NativeWindow::on_load_changed(WebKitWebView*, WebKitLoadEvent event, NativeWindow* self) {
    if (event == WEBKIT_LOAD_FINISHED && self->tell_page_when_covered_ && self->covered_) {
        self->run_script(covered_script(true));
    }
}

gboolean NativeWindow::on_message(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply,
                                  NativeWindow* self) {
    BackendHost* host = self->services_.host();
    auto pending = std::make_shared<PendingReply>(reply, jsc_value_get_context(message), self->alive_);
    MainLoop* loop = self->services_.loop;
    // Answers may come from any thread; the reply goes out on the main thread.
    Responder responder([loop, pending](Reply answer) {
        loop->post([pending, answer = std::move(answer)](bool run) {
            if (run) pending->send(answer);
        });
    });
    pending.reset();
    if (host == nullptr) {
        responder.reject_text("no application is attached");
        return TRUE;
    }
    std::string command, args = "{}";
    bool readable = false;
    if (jsc_value_is_string(message)) {
        char* text = jsc_value_to_string(message);
        auto parsed = nlohmann::json::parse(text, nullptr, false);
        g_free(text);
        if (parsed.is_object() && parsed.contains("command") && parsed["command"].is_string()) {
            command = parsed["command"].get<std::string>();
            if (auto found = parsed.find("args"); found != parsed.end()) args = found->dump();
            readable = true;
        }
    }
    if (!readable) {
        responder.reject_text("a call must name its command");
        return TRUE;
    }
    // The origin is the view's actual one: a page that navigated elsewhere gets nothing.
    bool ours = is_page_origin(webkit_web_view_get_uri(self->view_));
    host->page_call(PageCall{Caller{self->label_, ours}, std::move(command), std::move(args), responder});
    return TRUE;
}

}  // namespace quorvane_lib::framework::gtk
