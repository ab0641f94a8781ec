#include "app/setup.hpp"

#include <algorithm>

#include "app/language.hpp"
#include "config/identity.hpp"
#include "jobs/registry.hpp"
#include "library/folders.hpp"
#include "logging/log.hpp"
#include "platform/keep_awake.hpp"
#include "settings/commands.hpp"
#include "settings/store.hpp"
#include "window/appearance.hpp"
#include "window/main_window.hpp"

namespace quorvane_lib::app {

namespace {
constexpr std::string_view target = "quorvane_lib::app";

// How a settings change reaches the windows: the theme through their appearance, the language
// through its own module (which re-titles the windows).
settings::commands::ChangeReactions change_reactions() {
    settings::commands::ChangeReactions reactions;
    reactions.apply_theme = window::appearance::apply_all;
    reactions.apply_language = language::apply_change;
    return reactions;
}
}  // namespace

bool started_by_login_item(const std::vector<std::string>& args) {
    return std::find(args.begin(), args.end(), "--autostart") != args.end();
}

Result<void> setup(const framework::AppHandle& app, const std::vector<std::string>& args,
                   const StartupSteps& steps) {
    auto dirs = steps.resolve_app_dirs();
    if (!dirs) return fail(dirs.error());
    if (auto logging_on = steps.init_logging(dirs->log_dir()); !logging_on) return fail(logging_on.error());
    logging::info(target, "Quorvane {} 启动", config::kVersion);

    auto db = steps.open_db(dirs->data_dir() / "library.sqlite3");
    if (!db) return fail(db.error());
    auto store = settings::store::SettingsStore::load(*db);
    if (!store) return fail(store.error());

    // Hook: the interface language (registers SystemLocale, sets the current language).
    steps.init_language(app, store->get().language);
    // Hook: the application menu.
    if (auto menu = steps.build_app_menu(app); !menu) return fail(menu.error());

    if (auto granted = steps.allow_stored_folders(app, *db); !granted) return fail(granted.error());
    auto folders = db->read([](db::Connection& reader) { return library::folders::list_paths(reader); });
    if (!folders) return fail(folders.error());
    const bool any_folder = !folders->empty();

    app.manage(std::make_shared<paths::AppDirs>(std::move(*dirs)));
    app.manage(std::make_shared<db::Db>(std::move(*db)));
    app.manage(std::make_shared<settings::store::SettingsStore>(std::move(*store)));
    app.manage(std::make_shared<jobs::Jobs>());
    app.manage(std::make_shared<platform::keep_awake::KeepAwake>(steps.keep_awake));
    app.manage(std::make_shared<window::main_window::PendingSection>());
    // Hook: the self-update's PendingUpdate, then the Civitai client.
    steps.register_pending_update(app);
    if (auto client = steps.create_civitai_client(app); !client) return fail(client.error());
    app.manage(std::make_shared<settings::commands::ChangeReactions>(change_reactions()));

    if (started_by_login_item(args)) {
        const bool desktop = app.state<settings::store::SettingsStore>().get().desktop_background_on_startup;
        // Hook: the tray.
        if (auto tray = steps.create_tray(app); !tray) return fail(tray.error());
        if (desktop) {
            if (auto opened = steps.open_desktop_background(app); !opened) {
                logging::error(target, "启动时打开桌面背景失败：{}", opened.error().message());
            }
        }
    } else {
        if (auto tray = steps.create_tray(app); !tray) return fail(tray.error());
        if (auto shown = steps.show_main_window(app); !shown) return fail(shown.error());
    }
    // Hook: launch at login.
    steps.sync_login_item(app);
    // The scan runs on its own thread; the window does not wait for it.
    if (any_folder) {
        if (auto scan = steps.start_scan(app); !scan) return fail(scan.error());
    }
    return {};
}

}  // namespace quorvane_lib::app
