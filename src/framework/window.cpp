/*
 * Turns each window request into a closure that Core::on_main runs with the Backend, and returns
 * that call's Result unchanged. Every method copies label_ into its closure, so the backend learns
 * which window is meant from the label alone, and any further arguments are captured by value
 * beside it.
 */
#include "framework/window.hpp"

#include "framework/core.hpp"

namespace quorvane_lib::framework {

// The handle is built from the same Core pointer, so it and the window refer to one application.
AppHandle Window::app() const { return AppHandle(core_); }

Result<void> Window::show() const {
    // The init-capture copies the label, so the closure owns its string and does not read this
    // Window when it runs.
    return core_->on_main<void>([label = label_](Backend& b) { return b.show_window(label); });
}
Result<void> Window::hide() const {
    return core_->on_main<void>([label = label_](Backend& b) { return b.hide_window(label); });
}
Result<void> Window::focus() const {
    return core_->on_main<void>([label = label_](Backend& b) { return b.focus_window(label); });
}
Result<void> Window::unminimize() const {
    return core_->on_main<void>([label = label_](Backend& b) { return b.unminimize_window(label); });
}
Result<void> Window::set_title(std::string title) const {
    // The title is moved into the closure rather than copied a second time, since the caller's
    // argument was already taken by value.
    return core_->on_main<void>([label = label_, title = std::move(title)](Backend& b) { return b.set_title(label, title); });
}
Result<void> Window::set_fullscreen(bool fullscreen) const {
    return core_->on_main<void>([label = label_, fullscreen](Backend& b) { return b.set_fullscreen(label, fullscreen); });
}
Result<bool> Window::is_fullscreen() const {
    // Here on_main is asked for a bool, so the backend's answer comes back as the Result's value.
    return core_->on_main<bool>([label = label_](Backend& b) { return b.is_fullscreen(label); });
}
Result<void> Window::set_background(Rgba colour) const {
    return core_->on_main<void>([label = label_, colour](Backend& b) { return b.set_background(label, colour); });
}
Result<void> Window::set_webview_background(Rgba colour) const {
    return core_->on_main<void>([label = label_, colour](Backend& b) { return b.set_webview_background(label, colour); });
}
Result<void> Window::set_theme(std::optional<Theme> theme) const {
    return core_->on_main<void>([label = label_, theme](Backend& b) { return b.set_theme(label, theme); });
}
Result<Theme> Window::system_theme() const {
    return core_->on_main<Theme>([label = label_](Backend& b) { return b.system_theme(label); });
}
Result<void> Window::set_position(std::int32_t x, std::int32_t y) const {
    return core_->on_main<void>([label = label_, x, y](Backend& b) { return b.set_position(label, x, y); });
}
Result<void> Window::set_physical_size(std::uint32_t width, std::uint32_t height) const {
    return core_->on_main<void>(
        [label = label_, width, height](Backend& b) { return b.set_physical_size(label, width, height); });
}
Result<void> Window::set_ignore_cursor_events(bool ignore) const {
    return core_->on_main<void>([label = label_, ignore](Backend& b) { return b.set_ignore_cursor_events(label, ignore); });
}
Result<void> Window::place_below_icons() const {
    return core_->on_main<void>([label = label_](Backend& b) { return b.place_below_icons(label); });
}
Result<void> Window::destroy() const {
    // This object keeps its label afterwards, and any later request made through it still names
    // that label.
    return core_->on_main<void>([label = label_](Backend& b) { return b.destroy_window(label); });
}

}  // namespace quorvane_lib::framework
