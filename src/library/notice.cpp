/*
 * Emits catalogue-change notices and grants asset access to folders, logging failures under one
 * target instead of returning them. allow_stored_folders grants each stored path, so only a failed
 * read of the list is an error.
 */
#include "library/notice.hpp"

#include <exception>

#include "framework/asset_scope.hpp"
#include "library/folders.hpp"
#include "logging/log.hpp"

namespace quorvane_lib::library {

namespace {
constexpr std::string_view kTarget = "quorvane_lib::library";
}

void notify_changed(const framework::AppHandle& app) {
    if (auto sent = app.emit("library-changed"); !sent)
        logging::warn(kTarget, "广播素材库变化失败：{}", sent.error().message);
}

void allow_asset_access(const framework::AppHandle& app, const std::filesystem::path& folder) {
    // Any exception from allow_directory is logged and swallowed, so one bad folder does not stop
    // the caller or the remaining grants.
    try {
        app.asset_scope().allow_directory(folder);
    } catch (const std::exception& error) {
        logging::warn(kTarget, "无法授权访问 {}：{}", folder.string(), error.what());
    }
}

Result<void> allow_stored_folders(const framework::AppHandle& app, db::Db& db) {
    auto stored = db.read([](db::Connection& connection) { return folders::list_paths(connection); });
    if (!stored) return fail(stored.error());
    for (const auto& folder : *stored) allow_asset_access(app, folder.path);
    return {};
}

}  // namespace quorvane_lib::library
