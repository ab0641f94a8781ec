// The program's own start-up steps. Pieces that other parts of the program provide plug in here,
// one line each, in the order setup calls them.
#include "app/app_menu.hpp"
#include "app/language.hpp"
#include "app/setup.hpp"
#include "app/startup.hpp"
#include "app/tray.hpp"
#include "app/updates/updates.hpp"
#include "civitai/client.hpp"
#include "config/identity.hpp"
#include "library/notice.hpp"
#include "library/scan_job.hpp"
#include "logging/init.hpp"
#include "platform/keep_awake.hpp"
#include "window/desktop.hpp"
#include "window/main_window.hpp"

namespace quorvane_lib::app {

// Fills each StartupSteps slot with the program's own piece. setup only calls them through the
// struct, so tests can replace single slots and leave the rest as they are.
StartupSteps program_steps() {
    StartupSteps steps;
    steps.resolve_app_dirs = [] { return paths::resolve_app_dirs(); };
    steps.init_logging = [](const std::filesystem::path& log_dir) { return logging::init(log_dir); };
    steps.open_db = [](const std::filesystem::path& file) { return db::Db::open(file); };
    steps.init_language = language::init;
    steps.build_app_menu = app::build_app_menu;
    steps.allow_stored_folders = library::allow_stored_folders;
    // The updater options are read from the configuration when setup calls this step, not when
    // program_steps builds the struct.
    steps.register_pending_update = [](const framework::AppHandle& app) {
        updates::manage(app, updates::UpdaterOptions::from_configuration());
    };
    // A failed client creation is returned, so setup stops start-up. Only a client that was
    // created is registered as shared state.
    steps.create_civitai_client = [](const framework::AppHandle& app) -> Result<void> {
        auto client = civitai::CivitaiClient::create(config::kVersion);
        if (!client) return fail(client.error());
        app.manage(std::make_shared<civitai::CivitaiClient>(std::move(*client)));
        return {};
    };
    steps.create_tray = tray::create_tray;
    steps.open_desktop_background = window::desktop::open;
    steps.show_main_window = [](const framework::AppHandle& app) {
        return window::main_window::show_main_window(app, std::nullopt);
    };
    steps.sync_login_item = startup::sync_login_item;
    steps.start_scan = library::scan_job::start_scan;
    // desktop_inhibitor is called once, here. setup hands the Taker it returns to KeepAwake, and
    // the struct keeps it as a value, not as a step.
    steps.keep_awake = platform::keep_awake::desktop_inhibitor();
    return steps;
}

}  // namespace quorvane_lib::app
