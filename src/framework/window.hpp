#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "framework/error.hpp"

namespace quorvane_lib::framework {

struct Rgba {
    std::uint8_t r = 0, g = 0, b = 0, a = 255;
    friend bool operator==(const Rgba&, const Rgba&) = default;
};

struct Size {
    double width = 0;   // logical points
    double height = 0;
    friend bool operator==(const Size&, const Size&) = default;
};

// A window's light or dark look: the theme asked of the toolkit, or the system's appearance.
enum class Theme { Light, Dark };

// A display, in physical pixels of the shared display coordinate space.
struct Monitor {
    std::int32_t x = 0, y = 0;
    std::uint32_t width = 0, height = 0;
    friend bool operator==(const Monitor&, const Monitor&) = default;
};

// What a window is built from. Windows are named by their label, unique while the window lives.
struct WindowSpec {
    std::string label;
    std::string title;
    std::string page = "/index.html";  // path of the embedded page the web view loads
    Size size{800, 600};
    std::optional<Size> min_size;
    bool visible = true;
    bool focused = true;
    bool resizable = true;
    bool decorations = true;
    bool fullscreen = false;
    bool centered = false;
    // A title bar that shows no title text and takes the window's background.
    bool hidden_title = false;
    // Whether the window (and its web view) can take the keyboard focus at all.
    bool focusable = true;
    bool all_workspaces = false;
    bool shadow = true;
    // The page stops drawing while another window covers this one completely (its web view is
    // unmapped, so the engine takes the page for hidden), and draws again once any of it shows.
    // Where a compositing window manager keeps every window's picture, nothing is ever reported
    // covered and the page draws as always.
    bool rest_when_covered = false;
    // The page keeps drawing while covered whole but hears of it (the host object's `isCovered` and
    // `onCoveredChanged`), so it can rest what costs most, such as playing clips, and leave sound
    // that the user listens to alone. The same window managers report it.
    bool tell_page_when_covered = false;
    // None follows the system.
    std::optional<Theme> theme;
    // The colour of the window and of its web view before the page paints.
    std::optional<Rgba> background;
};

class Core;
class AppHandle;

// A window as the rest of the program sees it: its label and the requests it can
// make. Requests made off the main thread are carried out there and waited for, so
// never make one from a task that the main thread itself waits on.
class Window {
public:
    Window(std::shared_ptr<Core> core, std::string label) : core_(std::move(core)), label_(std::move(label)) {}

    const std::string& label() const { return label_; }
    // The application the window belongs to.
    AppHandle app() const;

    Result<void> show() const;
    Result<void> hide() const;
    Result<void> focus() const;
    Result<void> unminimize() const;
    Result<void> set_title(std::string title) const;
    Result<void> set_fullscreen(bool fullscreen) const;
    Result<bool> is_fullscreen() const;
    Result<void> set_background(Rgba colour) const;
    Result<void> set_webview_background(Rgba colour) const;
    // None follows the system.
    Result<void> set_theme(std::optional<Theme> theme) const;
    // The system's appearance as this window sees it.
    Result<Theme> system_theme() const;
    // Physical pixels of the display coordinate space.
    Result<void> set_position(std::int32_t x, std::int32_t y) const;
    Result<void> set_physical_size(std::uint32_t width, std::uint32_t height) const;
    // Every click and scroll goes to what lies below the window.
    Result<void> set_ignore_cursor_events(bool ignore) const;
    // Makes the window the desktop's picture: below every other window, on every workspace,
    // out of the task list.
    Result<void> place_below_icons() const;
    Result<void> destroy() const;

private:
    std::shared_ptr<Core> core_;
    std::string label_;
};

}  // namespace quorvane_lib::framework
