/*
 * Registers the command that turns full screen on or off for the window that made the call.
 */
#include "app/commands/window.hpp"

namespace quorvane_lib::app::commands {

void wire_window(Registry& registry) {
    registry.add("window_set_fullscreen", [](const Call& call) -> Answer {
        auto fullscreen = call.required("fullscreen", json::read_bool);
        // An argument that is absent or cannot be read as a boolean is refused before the window
        // is touched; a success answers null.
        if (!fullscreen) return tl::unexpected(fullscreen.error());
        auto done = call.window().set_fullscreen(*fullscreen);
        if (!done) return tl::unexpected(rejection(AppError::from_platform(done.error().message)));
        return nlohmann::ordered_json(nullptr);
    });
}

}  // namespace quorvane_lib::app::commands
