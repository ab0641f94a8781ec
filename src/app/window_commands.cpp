/*
 * Registers the one window command: it reads the required boolean "fullscreen" argument, applies
 * it to the window that sent the call, and answers JSON null once the platform accepts the change.
 */
#include "app/window_commands.hpp"

namespace quorvane_lib::app {

void wire_window(command::Registry& registry) {
    registry.add("window_set_fullscreen", [](const command::Call& call) -> command::Answer {
        auto fullscreen = call.required("fullscreen", json::read_bool);
        if (!fullscreen) return tl::unexpected(fullscreen.error());
        auto done = call.window().set_fullscreen(*fullscreen);
        // A platform refusal is turned into a command rejection that carries the platform's
        // message.
        if (!done) return tl::unexpected(command::rejection(AppError::from_platform(done.error().message)));
        return nlohmann::ordered_json(nullptr);
    });
}

}  // namespace quorvane_lib::app
