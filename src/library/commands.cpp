/*
 * Backs the library page's commands: each function runs its database work on the blocking pool
 * through the Db's read or write connection and returns any AppError unchanged, and wire registers
 * them under their command names. Arguments are read in wire, so a missing or mistyped argument is
 * answered before any library work starts. Adding or removing a folder changes the catalogue, so
 * both emit the change notice and then start a Scan.
 */
#include "library/commands.hpp"

#include "blocking/blocking.hpp"
#include "db/db.hpp"
#include "folder_picker/folder_picker.hpp"
#include "i18n/locale.hpp"
#include "i18n/messages.hpp"
#include "jobs/registry.hpp"
#include "library/folders.hpp"
#include "library/notice.hpp"
#include "library/query.hpp"
#include "library/scan_job.hpp"

namespace quorvane_lib::library::commands {

Result<std::vector<LibraryFolder>> library_folders(const framework::AppHandle& app) {
    return blocking::run([app] { return app.state<db::Db>().read([](db::Connection& c) { return folders::list(c); }); });
}

Result<std::optional<LibraryFolder>> library_add_folder(const framework::AppHandle& app, std::string window) {
    auto chosen = folder_picker::choose_folder(app, std::string(i18n::current().add_folder_title()), std::move(window));
    if (!chosen) return fail(chosen.error());
    // An empty choice means the dialog was dismissed; it is answered as no folder, with nothing
    // stored, granted or scanned.
    if (!*chosen) return std::optional<LibraryFolder>();
    // The chosen path is copied into the closure, and folders::add canonicalises it and refuses a
    // duplicate or overlapping folder on the write connection.
    auto added = blocking::run([app, path = **chosen] {
        return app.state<db::Db>().write([&](db::Connection& c) { return folders::add(c, path); });
    });
    if (!added) return fail(added.error());
    // The grant uses the canonical path that add stored, not the raw choice, and comes before the
    // notice, so pages that reload on it can already load the folder's files.
    allow_asset_access(app, added->path);
    notify_changed(app);
    // The folder stays added and granted even when no job thread can be made.
    if (auto started = scan_job::start_scan(app); !started) return fail(started.error());
    return std::optional<LibraryFolder>(std::move(*added));
}

Result<void> library_remove_folder(const framework::AppHandle& app, std::int64_t id) {
    // A running Scan is asked to stop before the folder and its rows are deleted; the request
    // stands even when the removal then fails.
    app.state<jobs::Jobs>().cancel_scan();
    auto removed = blocking::run([app, id] {
        return app.state<db::Db>().write([&](db::Connection& c) { return folders::remove(c, id); });
    });
    if (!removed) return fail(removed.error());
    notify_changed(app);
    // The new Scan's start is the command's result, so a failure to start is reported even though
    // the folder is already removed.
    return scan_job::start_scan(app);
}

Result<MediaPage> library_page(const framework::AppHandle& app, const MediaPageQuery& query) {
    return blocking::run(
        [app, query] { return app.state<db::Db>().read([&](db::Connection& c) { return query::page(c, query); }); });
}

Result<std::vector<MediaItem>> library_random(const framework::AppHandle& app, std::optional<MediaKind> kind,
                                              std::uint32_t limit) {
    return blocking::run([app, kind, limit] {
        return app.state<db::Db>().read([&](db::Connection& c) { return query::random(c, kind, limit); });
    });
}

void wire(command::Registry& registry) {
    using command::answer;
    using command::Answer;
    using command::Call;
    registry.add("library_folders", [](const Call& call) -> Answer {
        return answer(library_folders(call.app()), [](const auto& folders) { return to_json(folders); });
    });
    registry.add("library_add_folder", [](const Call& call) -> Answer {
        return answer(library_add_folder(call.app(), call.window().label()), [](const std::optional<LibraryFolder>& folder) {
            return folder ? to_json(*folder) : nlohmann::ordered_json(nullptr);
        });
    });
    registry.add("library_remove_folder", [](const Call& call) -> Answer {
        // A missing or non-integer id is answered as an argument error without touching the
        // library.
        auto id = call.required("id", read_i64);
        if (!id) return tl::unexpected(id.error());
        return answer(library_remove_folder(call.app(), *id));
    });
    registry.add("library_page", [](const Call& call) -> Answer {
        auto query = call.required("query", read_media_page_query);
        if (!query) return tl::unexpected(query.error());
        return answer(library_page(call.app(), *query), [](const MediaPage& page) { return to_json(page); });
    });
    registry.add("library_random", [](const Call& call) -> Answer {
        // A null kind reads as an empty optional, which is passed on to query::random; a value of
        // the wrong type answers the argument error.
        auto kind = call.nullable("kind", read_media_kind);
        if (!kind) return tl::unexpected(kind.error());
        auto limit = call.required("limit", read_u32);
        if (!limit) return tl::unexpected(limit.error());
        return answer(library_random(call.app(), *kind, *limit), [](const auto& items) { return to_json(items); });
    });
    // The rescan answer carries no value: only success, or the failure to start the Scan.
    registry.add("library_rescan", [](const Call& call) -> Answer { return answer(scan_job::start_scan(call.app())); });
}

}  // namespace quorvane_lib::library::commands
