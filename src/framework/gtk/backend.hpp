#pragma once

// The real backend: GTK 3 and WebKitGTK 4.1. This header names no toolkit type, so the program's
// start-up can include it without GTK's headers.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "framework/backend.hpp"

namespace quorvane_lib::framework::gtk {

// How WebKit may use the graphics hardware; tests under a virtual display use Never.
enum class HardwareAcceleration { OnDemand, Always, Never };

// One of the page's own files as the custom scheme serves it.
struct PageFile {
    std::string content_type;  // with charset where it has one
    std::string body;
};

struct Options {
    // The page's files by request path ("/index.html", "/assets/..."); none for an unknown path.
    std::function<std::optional<PageFile>(std::string_view path)> page;
    // Sent with every page response as the Content-Security-Policy header.
    std::string content_security_policy;
    // The host object's `assetBase`: the asset server's origin and secret prefix, no trailing slash.
    std::string asset_base;
    HardwareAcceleration acceleration = HardwareAcceleration::OnDemand;
    // When the page processes start giving memory back: WebKit checks each process's use every
    // `poll_seconds` and releases caches past a third of `limit_mib`, and more past half of it (a
    // process is never killed for it). 0 keeps the engine's own: the machine's memory up to 3 GiB,
    // checked every 30 s.
    struct WebMemory {
        unsigned limit_mib = 0;
        double poll_seconds = 0;
    } web_memory;
    // The icon of every window (its _NET_WM_ICON): square, 8-bit RGBA rows top to bottom, `size`
    // pixels a side. Empty keeps the toolkit's.
    struct Icon {
        int size = 0;
        std::vector<std::uint8_t> rgba;
    } window_icon;
};

// The scheme and host every window's page is loaded from: the page's own origin.
inline constexpr std::string_view kPageScheme = "quorvane";
inline constexpr std::string_view kPageOrigin = "quorvane://app";

class GtkBackend final : public Backend {
public:
    // Initialises GTK on the calling thread, which becomes the main thread. Fails without a display.
    static Result<std::unique_ptr<GtkBackend>> create(Options options);
    ~GtkBackend() override;

    // Runs the main loop on the main thread until `quit`; returns the exit code.
    int run_loop() override;
    // Leaves the main loop with `exit_code`; any thread.
    void quit(int exit_code) override;

    // Where the page's local media come from and the policy that names it; for windows made
    // from now on. Main thread only.
    void serve_assets(std::string asset_base, std::string content_security_policy);

    // --- window requests beyond the common ones; main thread only
    Result<void> minimize_window(std::string_view label);
    Result<void> set_webview_background(std::string_view label, Rgba colour) override;
    // GTK themes are process-wide: the last request decides for every window. None follows the system.
    Result<void> set_theme(std::string_view label, std::optional<Theme> theme) override;
    // The desktop portal's colour scheme, or the GTK theme's name.
    Result<Theme> system_theme(std::string_view label) override;
    // Physical pixels of the display coordinate space.
    Result<void> set_position(std::string_view label, std::int32_t x, std::int32_t y) override;
    Result<void> set_physical_size(std::string_view label, std::uint32_t width, std::uint32_t height) override;
    Result<void> set_ignore_cursor_events(std::string_view label, bool ignore) override;
    Result<void> place_below_icons(std::string_view label) override;
    Result<std::vector<Monitor>> monitors() override;

    // --- Backend
    bool post_to_main(std::function<void(bool run)> job) override;
    bool on_main_thread() const override;
    Result<void> create_window(const WindowSpec& spec) override;
    Result<void> show_window(std::string_view label) override;
    Result<void> hide_window(std::string_view label) override;
    Result<void> focus_window(std::string_view label) override;
    Result<void> unminimize_window(std::string_view label) override;
    Result<void> set_title(std::string_view label, std::string_view title) override;
    Result<void> set_fullscreen(std::string_view label, bool fullscreen) override;
    Result<bool> is_fullscreen(std::string_view label) override;
    Result<void> set_background(std::string_view label, Rgba colour) override;
    Result<void> destroy_window(std::string_view label) override;
    void deliver_event(std::string_view label, const EventDelivery& delivery) override;
    DialogService& dialogs() override;
    Opener& opener() override;
    Clipboard& clipboard() override;
    MenuHost& menu_host() override;
    TrayHost& tray_host() override;

    struct Impl;

private:
    // The system's appearance changed: every window hears it.
    void report_theme(Theme theme);
    explicit GtkBackend(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

}  // namespace quorvane_lib::framework::gtk
