/*
 * Gives the optional window operations of Backend a default that fails with a message naming the
 * feature. A backend overrides only what its toolkit can do.
 */
#include "framework/backend.hpp"

namespace quorvane_lib::framework {

namespace {
// "a window theme" becomes "a window theme is not supported by this backend".
tl::unexpected<Error> unsupported(std::string_view what) {
    return failure(std::string(what) + " is not supported by this backend");
}
}  // namespace

Result<void> Backend::set_webview_background(std::string_view, Rgba) {
    return unsupported("a web view background");
}
Result<void> Backend::set_theme(std::string_view, std::optional<Theme>) {
    return unsupported("a window theme");
}
Result<Theme> Backend::system_theme(std::string_view) {
    return unsupported("the system appearance");
}
Result<void> Backend::set_position(std::string_view, std::int32_t, std::int32_t) {
    return unsupported("a window position");
}
Result<void> Backend::set_physical_size(std::string_view, std::uint32_t, std::uint32_t) {
    return unsupported("a window size in pixels");
}
Result<void> Backend::set_ignore_cursor_events(std::string_view, bool) {
    return unsupported("a click-through window");
}
Result<void> Backend::place_below_icons(std::string_view) {
    return unsupported("a desktop window");
}
Result<std::vector<Monitor>> Backend::monitors() {
    return unsupported("the monitor list");
}

}  // namespace quorvane_lib::framework
