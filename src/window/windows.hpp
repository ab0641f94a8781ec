#pragma once
// Reaching the program's windows: bring one to the front, build a regular one, re-title them all.

#include <string>

#include "error/result.hpp"
#include "framework/app.hpp"
#include "framework/backend.hpp"
#include "window/kinds.hpp"

namespace quorvane_lib::window {

/// What a regular window (main, carousel) is built from, in logical points.
struct WindowSpec {
    double width;
    double height;
    double min_width;
    double min_height;
    WindowKind kind;
};

inline constexpr WindowSpec main_spec{1280, 800, 720, 480, WindowKind::Main};
inline constexpr WindowSpec carousel_spec{1280, 800, 640, 400, WindowKind::Carousel};

/// The window's title in the current language: "Quorvane" for main in every language.
std::string title_of(WindowKind kind);

/// Unminimises, shows and focuses the window of this kind, each request only after the one
/// before was accepted. False when no such window exists; a refused request is Platform.
Result<bool> focus_window(const framework::AppHandle& app, WindowKind kind);

/// Creates the window of `spec` with the current theme's look, centred. Platform when it cannot
/// be created, or when its appearance cannot be applied (the window then stays open).
Result<framework::Window> build_window(const framework::AppHandle& app, const WindowSpec& spec);

/// Sets each open window's title anew in the current language; a refusal is logged and the
/// next window is still handled.
void refresh_titles(const framework::AppHandle& app);

/// The application's one window-event handler: keeps backgrounds in step with the system
/// appearance, logs a page whose web process ended (Warn) and an error a page reported (Error),
/// then lets the main window keep a section for a page loaded again and the carousel drive
/// keep-awake.
void on_window_event(const framework::Window& window, const framework::WindowEvent& event);

}  // namespace quorvane_lib::window
