#pragma once
// Start-up: everything the program prepares, once, while the application is built, in a fixed
// order. A step whose failure ends start-up makes setup return its error at once; whatever the
// earlier steps made stays in place (the process then ends without running its loop).

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "paths/paths.hpp"
#include "db/db.hpp"
#include "error/result.hpp"
#include "framework/app.hpp"
#include "platform/keep_awake.hpp"
#include "settings/settings.hpp"

namespace quorvane_lib::app {

/// The pieces setup calls, in the order it calls them. `program_steps()` gives the program's own;
/// tests replace single steps to inject failures or record the order.
struct StartupSteps {
    std::function<Result<paths::AppDirs>()> resolve_app_dirs;
    std::function<Result<void>(const std::filesystem::path& log_dir)> init_logging;
    std::function<Result<db::Db>(const std::filesystem::path& file)> open_db;
    // Registers SystemLocale and sets the current language; reports nothing.
    std::function<void(const framework::AppHandle&, settings::LanguagePreference)> init_language;
    std::function<Result<void>(const framework::AppHandle&)> build_app_menu;
    std::function<Result<void>(const framework::AppHandle&, db::Db&)> allow_stored_folders;
    // Registers PendingUpdate (the self-update's state).
    std::function<void(const framework::AppHandle&)> register_pending_update;
    // Builds and registers the Civitai client.
    std::function<Result<void>(const framework::AppHandle&)> create_civitai_client;
    std::function<Result<void>(const framework::AppHandle&)> create_tray;
    std::function<Result<void>(const framework::AppHandle&)> open_desktop_background;
    std::function<Result<void>(const framework::AppHandle&)> show_main_window;
    // Re-registers an enabled login item; logs its own failures.
    std::function<void(const framework::AppHandle&)> sync_login_item;
    std::function<Result<void>(const framework::AppHandle&)> start_scan;
    // How KeepAwake asks the desktop to stay awake while the carousel is in full screen.
    platform::keep_awake::Taker keep_awake;
};

StartupSteps program_steps();

/// True when any argument, the program path included, is exactly "--autostart".
bool started_by_login_item(const std::vector<std::string>& args);

/// Runs start-up on the application. `args` is the process's argument list.
Result<void> setup(const framework::AppHandle& app, const std::vector<std::string>& args,
                   const StartupSteps& steps);

}  // namespace quorvane_lib::app
