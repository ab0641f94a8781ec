#include "framework/window.hpp"

#include "framework/core.hpp"

namespace quorvane_lib::framework {

Result<void> Window::show() const {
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
    return core_->on_main<void>([label = label_, title = std::move(title)](Backend& b) { return b.set_title(label, title); });
}
Result<void> Window::set_fullscreen(bool fullscreen) const {
    return core_->on_main<void>([label = label_, fullscreen](Backend& b) { return b.set_fullscreen(label, fullscreen); });
}
Result<bool> Window::is_fullscreen() const {
    return core_->on_main<bool>([label = label_](Backend& b) { return b.is_fullscreen(label); });
}
Result<void> Window::set_background(Rgba colour) const {
    return core_->on_main<void>([label = label_, colour](Backend& b) { return b.set_background(label, colour); });
}
Result<void> Window::destroy() const {
    return core_->on_main<void>([label = label_](Backend& b) { return b.destroy_window(label); });
}

}  // namespace quorvane_lib::framework
