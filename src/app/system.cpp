/*
 * Turns page commands into desktop actions. The media commands look up a stored path, check with
 * stat that something still stands there, then open it, reveal it or copy it as text. The folder
 * commands open the data folder, or the favourites folder after making it. Platform refusals
 * become localized Platform errors, and wire binds each body to a command name.
 */
#include "app/system.hpp"

#include <sys/stat.h>

#include "paths/paths.hpp"
#include "blocking/blocking.hpp"
#include "civitai/favorites_dir.hpp"
#include "db/db.hpp"
#include "framework/clipboard.hpp"
#include "framework/opener.hpp"
#include "i18n/locale.hpp"
#include "i18n/messages.hpp"
#include "library/query.hpp"
#include "library/records.hpp"
#include "settings/store.hpp"
#include "text/utf8.hpp"

namespace quorvane_lib::app::system {

Result<std::string> existing_media_path(const framework::AppHandle& app, std::int64_t id) {
    // The database read is handed to blocking::run; app and id are captured by value, so the task
    // does not depend on this frame's locals.
    auto path = blocking::run([app, id] {
        return app.state<db::Db>().read([&](db::Connection& c) { return library::query::path_of(c, id); });
    });
    // A lookup failure is passed on unchanged and stat is never reached.
    if (!path) return fail(path.error());
    // Whatever stands there now passes, whatever it is; the system's reason is not shown.
    struct stat status {};
    // stat follows symbolic links, so a link whose target is gone counts as moved; any stat
    // failure, not only a missing file, gives NotFound media_moved.
    if (::stat(path->c_str(), &status) != 0) return fail(AppErrorCode::NotFound, std::string(i18n::current().media_moved()));
    return path;
}

Result<void> open_path(const framework::AppHandle& app, const std::filesystem::path& path) {
    if (auto opened = framework::opener(app).open(path); !opened)
        return fail(AppErrorCode::Platform, i18n::current().err_open(opened.error().message));
    return {};
}

Result<void> copy_text(const framework::AppHandle& app, std::string text) {
    if (auto copied = framework::copy_text(app, std::move(text)); !copied)
        return fail(AppErrorCode::Platform, std::string(i18n::current().clipboard_failed()));
    return {};
}

Result<void> media_copy_path(const framework::AppHandle& app, std::int64_t id) {
    auto path = existing_media_path(app, id);
    if (!path) return fail(path.error());
    // The clipboard takes text, so bytes that are not valid UTF-8 are converted lossily and the
    // copied path can differ from the file's real name.
    return system::copy_text(app, text::utf8::lossy(*path));
}

// The stored bytes are opened and revealed as they are: a text copy of a name that is not
// UTF-8 would point at a file that does not exist.
Result<void> media_open(const framework::AppHandle& app, std::int64_t id) {
    auto path = existing_media_path(app, id);
    if (!path) return fail(path.error());
    return open_path(app, *path);
}

Result<void> media_reveal(const framework::AppHandle& app, std::int64_t id) {
    auto path = existing_media_path(app, id);
    if (!path) return fail(path.error());
    // Reveal passes the same existence check as open, so a moved file fails with media_moved
    // before the file manager is asked.
    if (auto revealed = framework::opener(app).reveal(*path); !revealed)
        return fail(AppErrorCode::Platform, i18n::current().err_open(revealed.error().message));
    return {};
}

Result<void> app_open_data_dir(const framework::AppHandle& app) {
    return open_path(app, app.state<paths::AppDirs>().data_dir());
}

Result<void> civitai_open_favorites_dir(const framework::AppHandle& app) {
    const auto settings = app.state<settings::store::SettingsStore>().get();
    auto folder = civitai::favorites_dir(app, settings);
    if (!folder) return fail(folder.error());
    // A configured folder that is gone is made again; an existing one is no error.
    std::error_code made;
    // The error_code overload reports failure in made instead of throwing.
    std::filesystem::create_directories(*folder, made);
    if (made) return fail(AppError::from_io(made));
    return open_path(app, *folder);
}

void wire(command::Registry& registry) {
    using command::answer;
    using command::Answer;
    using command::Call;
    // by_id adapts a body taking an id to a command handler; a missing or unreadable "id" argument
    // is answered with its error, and the body is never called.
    const auto by_id = [](Result<void> (*action)(const framework::AppHandle&, std::int64_t)) {
        return [action](const Call& call) -> Answer {
            auto id = call.required("id", library::read_i64);
            if (!id) return tl::unexpected(id.error());
            return answer(action(call.app(), *id));
        };
    };
    registry.add("media_copy_path", by_id(media_copy_path));
    registry.add("media_open", by_id(media_open));
    registry.add("media_reveal", by_id(media_reveal));
    // The folder commands take no arguments and call their bodies directly.
    registry.add("app_open_data_dir", [](const Call& call) -> Answer { return answer(app_open_data_dir(call.app())); });
    registry.add("civitai_open_favorites_dir",
                 [](const Call& call) -> Answer { return answer(civitai_open_favorites_dir(call.app())); });
}

}  // namespace quorvane_lib::app::system
