/*
 * Runs windows on GTK 3 and WebKitGTK through one `Impl`, which owns the main loop, the appearance
 * watcher, the dialog, opener, clipboard, menu and tray services, one shared WebKit context and
 * the windows keyed by label. `create` must come first: it initialises GTK, builds the context and
 * page scheme, wires `request_exit` and the appearance callback, and only then can windows be
 * made. Each window request looks its label up in the map and forwards to the `NativeWindow`, or
 * fails with a "not found" error. The theme is process-wide: a requested theme overrides the
 * system's, and system changes are reported to every window through the host.
 */
#include "framework/gtk/backend.hpp"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <fmt/format.h>

#include <algorithm>
#include <map>

#include "framework/gtk/appearance.hpp"
#include "framework/gtk/clipboard.hpp"
#include "framework/gtk/end_signals.hpp"
#include "framework/gtk/folder_dialog.hpp"
#include "framework/gtk/host_script.hpp"
#include "framework/gtk/main_loop.hpp"
#include "framework/gtk/menu_host.hpp"
#include "framework/gtk/native_window.hpp"
#include "framework/gtk/opener.hpp"
#include "framework/gtk/page_scheme.hpp"
#include "framework/gtk/tray.hpp"

namespace quorvane_lib::framework::gtk {

struct GtkBackend::Impl {
    explicit Impl(Options o)
        : options(std::move(o)),
          dialogs(loop,
                  [this](std::string_view label) -> GtkWindow* {
                      NativeWindow* window = find(label);
                      return window == nullptr ? nullptr : window->window();
                  }),
          menu([this](int code) { request_exit(code); }) {}
    ~Impl() {
        // Windows go before the context they were made with.
        auto closing = std::move(windows);
        closing.clear();
        if (context != nullptr) g_object_unref(context);
    }

    NativeWindow* find(std::string_view label) {
        auto found = windows.find(label);
        return found == windows.end() ? nullptr : found->second.get();
    }

    void apply_theme() {
        // A request wins over the system; with none, the system's current appearance decides. For
        // example, no request and a Dark system sets prefer-dark to true. `appearance` must
        // already exist, which `create` ensures before its first call.
        Theme theme = requested_theme.value_or(appearance->current());
        g_object_set(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", theme == Theme::Dark, nullptr);
    }

    Options options;
    MainLoop loop;
    std::unique_ptr<SystemAppearance> appearance;
    std::optional<Theme> requested_theme;  // main thread only; none follows the system
    NativeFolderDialogs dialogs;
    GioOpener opener;
    GtkClipboardText clipboard;
    std::function<void(int)> request_exit;  // set once the backend exists
    // Heard while the loop runs, and already from the moment the tray is about to make its icon
    // files: a request to end that comes while the program still starts is then heard once the
    // loop runs, so the program ends through its own way out, which removes them. Before that the
    // system's default action holds, so a start stuck on a slow drive still ends on Ctrl+C.
    std::optional<EndSignals> end_signals;
    void listen_for_end_signals() {
        // A second call, as `run_loop` makes after the tray's, keeps the existing object, so a
        // signal that was already heard is not listened for again.
        if (!end_signals) end_signals.emplace(request_exit);
    }
    AcceleratorMenu menu;
    // The tray's callback uses `end_signals` and `request_exit`, both declared above it, so both
    // exist before the tray can call it.
    IndicatorTray tray{[this] { listen_for_end_signals(); }};
    WebKitWebContext* context = nullptr;
    // Main thread only.
    std::map<std::string, std::unique_ptr<NativeWindow>, std::less<>> windows;
};

namespace {

// Every window made from now on carries the icon.
void set_default_icon(const Options::Icon& icon) {
    const auto side = static_cast<std::size_t>(icon.size);
    // A non-positive size or a buffer that is not exactly size × size × 4 bytes leaves the
    // toolkit's icon in place; a 2-pixel icon needs 16 bytes.
    if (icon.size <= 0 || icon.rgba.size() != side * side * 4) return;
    GBytes* bytes = g_bytes_new(icon.rgba.data(), icon.rgba.size());
    // RGB with alpha, 8 bits per sample, `size` × 4 bytes per row; the unrefs below drop only this
    // function's own references.
    GdkPixbuf* pixbuf =
        gdk_pixbuf_new_from_bytes(bytes, GDK_COLORSPACE_RGB, TRUE, 8, icon.size, icon.size, icon.size * 4);
    g_bytes_unref(bytes);
    gtk_window_set_default_icon(pixbuf);
    g_object_unref(pixbuf);
}

WebKitWebContext* new_context(const Options::WebMemory& memory) {
    // A limit of 0 keeps every engine default; a limit with a non-positive `poll_seconds` sets
    // only the limit and keeps the engine's interval.
    if (memory.limit_mib == 0) return webkit_web_context_new();
    WebKitMemoryPressureSettings* settings = webkit_memory_pressure_settings_new();
    webkit_memory_pressure_settings_set_memory_limit(settings, memory.limit_mib);
    if (memory.poll_seconds > 0) webkit_memory_pressure_settings_set_poll_interval(settings, memory.poll_seconds);
    auto* context = WEBKIT_WEB_CONTEXT(g_object_new(WEBKIT_TYPE_WEB_CONTEXT, "memory-pressure-settings", settings, nullptr));
    webkit_memory_pressure_settings_free(settings);
    return context;
}

}  // namespace

Result<std::unique_ptr<GtkBackend>> GtkBackend::create(Options options) {
    // Nothing is built when no display can be opened.
    if (!gtk_init_check(nullptr, nullptr)) return failure("cannot open the display");
    auto impl = std::make_unique<Impl>(std::move(options));
    // One context for every window: they share the page scheme and the network process.
    impl->context = new_context(impl->options.web_memory);
    // Registered before `create` returns, and so before any window can load a page.
    register_page_scheme(impl->context, impl->options);
    // `impl` is moved into the backend next; this pointer and `self` stay valid for as long as the
    // backend owns the `Impl`.
    Impl* raw = impl.get();
    auto backend = std::unique_ptr<GtkBackend>(new GtkBackend(std::move(impl)));
    GtkBackend* self = backend.get();
    // The menu's Quit is a request like the tray's, so the application stops what must stop when
    // it begins to end; without an application attached it ends the loop itself.
    raw->request_exit = [self](int code) {
        if (BackendHost* host = self->host()) {
            host->request_exit(code);
        } else {
            self->quit(code);
        }
    };
    // The system's appearance is reapplied only while nothing was requested, but windows always
    // hear of the change.
    raw->appearance = std::make_unique<SystemAppearance>([raw, self](Theme theme) {
        if (!raw->requested_theme) raw->apply_theme();
        self->report_theme(theme);
    });
    // Applied once at start, so the first window already opens in the right theme.
    raw->apply_theme();
    set_default_icon(raw->options.window_icon);
    return backend;
}

void GtkBackend::report_theme(Theme theme) {
    BackendHost* listener = host();
    if (listener == nullptr) return;
    // The labels are copied before any listener runs, so a handler that adds or removes windows
    // does not disturb the walk over the map.
    std::vector<std::string> labels;
    for (const auto& [label, window] : impl_->windows) labels.push_back(label);
    for (const auto& label : labels) {
        listener->window_event(label, WindowEvent{WindowEventKind::ThemeChanged, std::nullopt, theme});
    }
}

GtkBackend::GtkBackend(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

GtkBackend::~GtkBackend() = default;

int GtkBackend::run_loop() {
    // Listens here too in case the tray never did; after the loop the signals go back to their
    // default action.
    impl_->listen_for_end_signals();
    const int code = impl_->loop.run();
    impl_->end_signals.reset();
    // The process ends after the loop without taking the backend down, and the icon's files
    // must not outlive it.
    impl_->tray.remove_icons();
    return code;
}
void GtkBackend::quit(int exit_code) { impl_->loop.quit(exit_code); }

void GtkBackend::serve_assets(std::string asset_base, std::string content_security_policy) {
    impl_->options.asset_base = std::move(asset_base);
    impl_->options.content_security_policy = std::move(content_security_policy);
}

// A job that the loop can no longer run is called with `false`, as `deliver_event` checks.
bool GtkBackend::post_to_main(std::function<void(bool)> job) { return impl_->loop.post(std::move(job)); }
bool GtkBackend::on_main_thread() const { return impl_->loop.on_main_thread(); }

namespace {
Error no_window(std::string_view label) { return Error{fmt::format("window `{}` not found", label)}; }
}  // namespace

Result<void> GtkBackend::create_window(const WindowSpec& spec) {
    // A duplicate label is rejected before anything is built.
    if (impl_->find(spec.label)) return failure("a window with label `" + spec.label + "` already exists");
    WindowServices services{
        impl_->context,
        &impl_->options,
        &impl_->loop,
        [this] { return host(); },
        [impl = impl_.get()](const std::string& label) {
            auto found = impl->windows.find(label);
            if (found == impl->windows.end()) return;
            // The entry is moved out before the erase, so the window is already gone from the map
            // while its destructor runs at the end of this lambda.
            auto gone = std::move(found->second);
            impl->windows.erase(found);
        },
    };
    auto window = std::make_unique<NativeWindow>(spec, std::move(services));
    // Attached before the window enters the map, so the menu's accelerators already hold in it.
    impl_->menu.attach(window->window());
    impl_->windows.emplace(spec.label, std::move(window));
    return {};
}

namespace {
template <typename Action>
Result<void> with_window(GtkBackend::Impl& impl, std::string_view label, Action action) {
    NativeWindow* window = impl.find(label);
    if (window == nullptr) return tl::unexpected(no_window(label));
    action(*window);
    return {};
}
}  // namespace

Result<void> GtkBackend::show_window(std::string_view label) {
    return with_window(*impl_, label, [](NativeWindow& w) { w.show(); });
}
Result<void> GtkBackend::hide_window(std::string_view label) {
    return with_window(*impl_, label, [](NativeWindow& w) { w.hide(); });
}
Result<void> GtkBackend::focus_window(std::string_view label) {
    return with_window(*impl_, label, [](NativeWindow& w) { w.focus(); });
}
Result<void> GtkBackend::unminimize_window(std::string_view label) {
    return with_window(*impl_, label, [](NativeWindow& w) { w.unminimize(); });
}
Result<void> GtkBackend::set_title(std::string_view label, std::string_view title) {
    return with_window(*impl_, label, [&](NativeWindow& w) { w.set_title(std::string(title)); });
}
Result<void> GtkBackend::set_fullscreen(std::string_view label, bool fullscreen) {
    return with_window(*impl_, label, [&](NativeWindow& w) { w.set_fullscreen(fullscreen); });
}
Result<void> GtkBackend::set_background(std::string_view label, Rgba colour) {
    return with_window(*impl_, label, [&](NativeWindow& w) { w.set_background(colour); });
}
Result<void> GtkBackend::destroy_window(std::string_view label) {
    // The destroyed notice goes out from inside, and the window is forgotten with it.
    return with_window(*impl_, label, [](NativeWindow& w) { w.destroy(); });
}

Result<void> GtkBackend::minimize_window(std::string_view label) {
    return with_window(*impl_, label, [](NativeWindow& w) { w.minimize(); });
}
Result<void> GtkBackend::set_webview_background(std::string_view label, Rgba colour) {
    return with_window(*impl_, label, [&](NativeWindow& w) { w.set_webview_background(colour); });
}
Result<void> GtkBackend::set_theme(std::string_view label, std::optional<Theme> theme) {
    // The label is only checked for existence; the request applies to every window. Setting it
    // reports no theme change to the windows.
    if (!impl_->find(label)) return tl::unexpected(no_window(label));
    impl_->requested_theme = theme;
    impl_->apply_theme();
    return {};
}
Result<Theme> GtkBackend::system_theme(std::string_view label) {
    if (!impl_->find(label)) return tl::unexpected(no_window(label));
    // Reads the system's appearance, whatever theme was requested.
    return impl_->appearance->current();
}
Result<void> GtkBackend::set_position(std::string_view label, std::int32_t x, std::int32_t y) {
    return with_window(*impl_, label, [&](NativeWindow& w) { w.set_position(x, y); });
}
Result<void> GtkBackend::set_physical_size(std::string_view label, std::uint32_t width, std::uint32_t height) {
    return with_window(*impl_, label, [&](NativeWindow& w) { w.set_physical_size(width, height); });
}
Result<void> GtkBackend::set_ignore_cursor_events(std::string_view label, bool ignore) {
    return with_window(*impl_, label, [&](NativeWindow& w) { w.set_ignore_cursor_events(ignore); });
}
Result<void> GtkBackend::place_below_icons(std::string_view label) {
    return with_window(*impl_, label, [](NativeWindow& w) { w.place_below_icons(); });
}

Result<std::vector<Monitor>> GtkBackend::monitors() {
    GdkDisplay* display = gdk_display_get_default();
    if (display == nullptr) return failure("no display");
    std::vector<Monitor> found;
    for (int i = 0, n = gdk_display_get_n_monitors(display); i < n; ++i) {
        GdkMonitor* monitor = gdk_display_get_monitor(display, i);
        GdkRectangle area;
        gdk_monitor_get_geometry(monitor, &area);
        // GDK geometry is in logical pixels; multiplying by the scale factor, at least 1, gives
        // physical pixels. A 1920×1080 monitor at x 1920 with scale 2 becomes 3840×2160 at x 3840.
        // Negative sizes clamp to 0.
        int scale = std::max(1, gdk_monitor_get_scale_factor(monitor));
        found.push_back(Monitor{area.x * scale, area.y * scale, static_cast<std::uint32_t>(std::max(0, area.width * scale)),
                                static_cast<std::uint32_t>(std::max(0, area.height * scale))});
    }
    return found;
}

Result<bool> GtkBackend::is_fullscreen(std::string_view label) {
    NativeWindow* window = impl_->find(label);
    if (window == nullptr) return tl::unexpected(no_window(label));
    return window->fullscreen();
}

void GtkBackend::deliver_event(std::string_view label, const EventDelivery& delivery) {
    // Posted in the order the framework delivers, and the main loop keeps that order.
    impl_->loop.post([impl = impl_.get(), label = std::string(label),
                      script = delivery_script(delivery.payload, delivery.listeners)](bool run) {
        if (!run) return;
        if (NativeWindow* window = impl->find(label)) window->run_script(script);
    });
}

// Each service lives in the `Impl` and so lasts as long as the backend.
DialogService& GtkBackend::dialogs() { return impl_->dialogs; }
Opener& GtkBackend::opener() { return impl_->opener; }
Clipboard& GtkBackend::clipboard() { return impl_->clipboard; }
MenuHost& GtkBackend::menu_host() { return impl_->menu; }
TrayHost& GtkBackend::tray_host() { return impl_->tray; }

}  // namespace quorvane_lib::framework::gtk
