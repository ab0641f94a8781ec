#include "harness_app.hpp"

#include <cstdlib>
#include <memory>

#include "app/dispatch.hpp"
#include "app/paths.hpp"
#include "config/page_policy.hpp"
#include "config/permissions.hpp"
#include "config/asset_scope.hpp"
#include "db/db.hpp"
#include "i18n/locale.hpp"
#include "jobs/registry.hpp"
#include "settings/store.hpp"
#include "window/main_window.hpp"

namespace quorvane_e2e {

namespace fw = quorvane_lib::framework;
using namespace quorvane_lib;

namespace {

// The shared objects the commands use, made from the (test) user's folders the way start-up
// makes them: a real catalogue file and the stored settings.
fw::Result<void> register_state(const fw::AppHandle& app) {
    auto dirs = app::paths::resolve_app_dirs();
    if (!dirs) return fw::failure(dirs.error().message());
    auto db = db::Db::open(dirs->data_dir() / "library.sqlite3");
    if (!db) return fw::failure(db.error().message());
    auto store = settings::store::SettingsStore::load(*db);
    if (!store) return fw::failure(store.error().message());
    app.manage(std::make_shared<i18n::SystemLocale>(i18n::SystemLocale{i18n::Locale::En}));
    app.manage(std::make_shared<app::paths::AppDirs>(std::move(*dirs)));
    app.manage(std::make_shared<db::Db>(std::move(*db)));
    app.manage(std::make_shared<settings::store::SettingsStore>(std::move(*store)));
    app.manage(std::make_shared<jobs::Jobs>());
    app.manage(std::make_shared<window::main_window::PendingSection>());
    return {};
}

}  // namespace

tl::expected<StartedApp, std::string> start_app() {
    fw::Builder builder;
    builder.grants(config::command_grant_table()).commands(app::dispatch_command).setup(register_state);
    auto started = fw::headless::build(builder);
    if (!started) return tl::unexpected(started.error().message);
    for (auto kind : {window::WindowKind::Main, window::WindowKind::Carousel, window::WindowKind::Desktop}) {
        fw::WindowSpec spec;
        spec.label = std::string(window::label_of(kind));
        if (auto made = started->app.create_window(spec); !made) return tl::unexpected(made.error().message);
    }
    return StartedApp{started->app, started->backend, config::content_security_policy({})};
}

}  // namespace quorvane_e2e
