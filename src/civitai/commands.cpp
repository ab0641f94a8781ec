/*
 * Implements the Civitai section's four commands and registers them with the command registry.
 * Each command finds the favourites folder from the current settings, and file work goes through
 * blocking::run. civitai_images fetches a page first, then sweeps leftover part files and marks
 * the items whose id has a file in the folder. civitai_set_favorite removes or downloads one
 * favourite while holding an IdLock for its id, and the two folder commands read or change the
 * stored folder. wire reads each call's JSON arguments, answering the first missing or invalid one
 * as the error, and turns each result into JSON.
 */
#include "civitai/commands.hpp"

#include "blocking/blocking.hpp"
#include "civitai/api.hpp"
#include "civitai/client.hpp"
#include "civitai/favorites.hpp"
#include "civitai/favorites_dir.hpp"
#include "db/db.hpp"
#include "folder_picker/folder_picker.hpp"
#include "i18n/locale.hpp"
#include "i18n/messages.hpp"
#include "library/folders.hpp"
#include "settings/commands.hpp"
#include "settings/store.hpp"
#include "text/utf8.hpp"

namespace quorvane_lib::civitai::commands {

namespace {

Result<std::filesystem::path> current_folder(const framework::AppHandle& app) {
    return favorites_dir(app, app.state<settings::store::SettingsStore>().get());
}

}  // namespace

Result<CivitaiPage> civitai_images(const framework::AppHandle& app, const CivitaiQuery& query) {
    auto page = api::fetch_images(app.state<CivitaiClient>(), query);
    if (!page) return fail(page.error());
    auto folder = current_folder(app);
    if (!folder) return fail(folder.error());
    // remove_stale_parts does nothing after its first call for a folder, so only the first page
    // per folder pays for the sweep. The set of ids is still read fresh for every page.
    auto ids = blocking::run([folder = *folder] {
        favorites::remove_stale_parts(folder);
        return favorites::favorite_ids(folder);
    });
    if (!ids) return fail(ids.error());
    // Only the id decides; the file's extension plays no part. Items without a file are set to
    // false explicitly, whatever the page carried.
    for (auto& item : page->items) item.favorite = ids->count(item.id) != 0;
    return page;
}

Result<bool> civitai_set_favorite(const framework::AppHandle& app, std::int64_t id, const std::string& url, bool favorite) {
    // This check comes before the folder look-up, so a bad id is refused even when no folder can
    // be resolved.
    if (id < 1) return fail(AppErrorCode::InvalidInput, std::string(i18n::current().invalid_civitai_id()));
    auto folder = current_folder(app);
    if (!folder) return fail(folder.error());
    // Removal checks no URL, so any url text is accepted when favorite is false. An id with no
    // file also answers false, the same as a removal that deleted one.
    if (!favorite) {
        favorites::IdLock held(id);
        auto removed = blocking::run([folder = *folder, id] { return favorites::remove(folder, id); });
        if (!removed) return fail(removed.error());
        return false;
    }
    const auto& client = app.state<CivitaiClient>();
    // The URL is validated before the lock is taken, so a refused host never waits on another
    // save.
    auto checked = favorites::validate_url(url, client.options().image_hosts);
    if (!checked) return fail(checked.error());
    // Held across the look-up and the download: a second save of the same id waits here
    // and then finds the first one's file.
    favorites::IdLock held(id);
    // A file with any of the six extensions counts. Saving again keeps it and downloads nothing.
    if (favorites::existing_file(*folder, id)) return true;
    auto saved = favorites::download(client, *checked, *folder, id);
    if (!saved) return fail(saved.error());
    return true;
}

Result<std::optional<std::string>> civitai_choose_favorites_dir(const framework::AppHandle& app, std::string window) {
    auto chosen = folder_picker::choose_folder(app, std::string(i18n::current().favorites_dir_title()), std::move(window));
    if (!chosen) return fail(chosen.error());
    // The dialog was cancelled: answers none and leaves the settings alone.
    if (!*chosen) return std::optional<std::string>();
    auto normalized = library::folders::normalize_dir(**chosen);
    if (!normalized) return fail(normalized.error());
    std::string text = normalized->native();
    // The path is stored as text, so a folder whose bytes are not valid UTF-8 is refused instead
    // of being stored lossily.
    if (!text::utf8::is_valid(text)) {
        return fail(AppErrorCode::InvalidInput, std::string(i18n::current().folder_path_unsupported()));
    }
    auto change = blocking::run([app, text] {
        return app.state<settings::store::SettingsStore>().set_favorites_dir(app.state<db::Db>(), text);
    });
    if (!change) return fail(change.error());
    // The folder is already stored when the broadcast runs, so a failed broadcast is reported even
    // though the change has taken effect.
    if (auto sent = settings::commands::broadcast_change(app, std::move(*change)); !sent) {
        return fail(sent.error());
    }
    return std::optional<std::string>(std::move(text));
}

Result<std::string> civitai_favorites_dir(const framework::AppHandle& app) {
    auto folder = current_folder(app);
    if (!folder) return fail(folder.error());
    // The current folder may predate the UTF-8 check, so it is shown lossily.
    return text::utf8::lossy(folder->native());
}

void wire(command::Registry& registry) {
    using command::answer;
    using command::Answer;
    using command::Call;
    registry.add("civitai_images", [](const Call& call) -> Answer {
        auto query = call.required("query", read_civitai_query);
        if (!query) return tl::unexpected(query.error());
        return answer(civitai_images(call.app(), *query), [](const CivitaiPage& page) { return to_json(page); });
    });
    registry.add("civitai_set_favorite", [](const Call& call) -> Answer {
        // The id is read as a 64-bit integer here; whether it is below 1 is checked by
        // civitai_set_favorite.
        auto id = call.required("id", [](const nlohmann::json& v) { return json::read_integer<std::int64_t>(v, "i64"); });
        if (!id) return tl::unexpected(id.error());
        auto url = call.required("url", json::read_string);
        if (!url) return tl::unexpected(url.error());
        auto favorite = call.required("favorite", json::read_bool);
        if (!favorite) return tl::unexpected(favorite.error());
        return answer(civitai_set_favorite(call.app(), *id, *url, *favorite), [](bool value) { return value; });
    });
    registry.add("civitai_choose_favorites_dir", [](const Call& call) -> Answer {
        return answer(civitai_choose_favorites_dir(call.app(), call.window().label()), [](const std::optional<std::string>& path) {
            return path ? nlohmann::ordered_json(*path) : nlohmann::ordered_json(nullptr);
        });
    });
    registry.add("civitai_favorites_dir", [](const Call& call) -> Answer {
        return answer(civitai_favorites_dir(call.app()), [](const std::string& path) { return path; });
    });
}

}  // namespace quorvane_lib::civitai::commands
