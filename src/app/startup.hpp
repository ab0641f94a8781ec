#pragma once
// Launch at login: the page's two commands and the refresh of an enabled login item at start.

#include <nlohmann/json.hpp>

#include "command/registry.hpp"
#include "error/result.hpp"
#include "framework/app.hpp"
#include "framework/error.hpp"
#include "framework/login_item.hpp"

namespace quorvane_lib::app::startup {

// The argument the login item starts the program with.
inline constexpr const char* kAutostartArgument = "--autostart";

struct StartupState {
    bool launch_at_login = false;
    friend bool operator==(const StartupState&, const StartupState&) = default;
};
// {"launchAtLogin": …}
nlohmann::ordered_json to_json(const StartupState& state);

// The program's login item: an autostart entry "com.quorvane" that starts this executable
// with "--autostart". Registered as the shared framework::LoginItem before setup runs.
void register_login_item(const framework::AppHandle& app);

// Platform with err_launch_at_login around the login item's own text.
AppError login_item_error(const framework::Error& error);

// "startup_state" and "startup_set_launch_at_login" {"enabled"}.
Result<StartupState> startup_state(const framework::AppHandle& app);
Result<StartupState> set_launch_at_login(const framework::AppHandle& app, bool enabled);

// At start-up: writes an enabled login item anew; never creates one. Failures are logged.
void sync_login_item(const framework::AppHandle& app);

void wire(command::Registry& registry);

}  // namespace quorvane_lib::app::startup
