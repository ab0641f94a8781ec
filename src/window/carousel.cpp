/*
 * Opens or focuses the carousel window and ties the display's keep-awake state to its full-screen
 * state through window events.
 */
#include "window/carousel.hpp"

#include "platform/keep_awake.hpp"
#include "window/windows.hpp"

namespace quorvane_lib::window::carousel {

Result<void> show(const framework::AppHandle& app) {
    auto existed = focus_window(app, WindowKind::Carousel);
    if (!existed) return fail(existed.error());
    // An existing carousel was brought to the front, so no second one is built.
    if (*existed) return {};
    auto built = build_window(app, carousel_spec);
    if (!built) return fail(built.error());
    return {};
}

void on_window_event(const framework::Window& window, const framework::WindowEvent& event) {
    if (window.label() != label_of(WindowKind::Carousel)) return;
    auto* keep_awake = window.app().try_state<platform::keep_awake::KeepAwake>();
    if (keep_awake == nullptr) return;
    // Entering or leaving full screen arrives as a resize, so every resize re-reads the
    // full-screen state.
    if (event.kind == framework::WindowEventKind::Resized) {
        auto fullscreen = window.is_fullscreen();
        keep_awake->set(fullscreen && *fullscreen);
    } else if (event.kind == framework::WindowEventKind::Destroyed) {
        keep_awake->set(false);
    }
}

void wire(command::Registry& registry) {
    registry.add("carousel_open", [](const command::Call& call) -> command::Answer {
        return command::answer(show(call.app()));
    });
}

}  // namespace quorvane_lib::window::carousel
