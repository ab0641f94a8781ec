#pragma once

#include <filesystem>

#include "db/db.hpp"
#include "error/result.hpp"
#include "framework/app.hpp"

namespace quorvane_lib::library {

// Tells every window that the catalogue changed ("library-changed", no payload); the
// pages reload their lists. A failure is only logged.
void notify_changed(const framework::AppHandle& app);

// Lets the pages load the files of a watched folder, at any depth, through the asset
// protocol. Grants are decided on canonical paths by the scope, so a link inside the
// folder never reaches outside it or into a denied folder. Grants are never withdrawn.
void allow_asset_access(const framework::AppHandle& app, const std::filesystem::path& folder);

// Grants every stored watched folder, at start-up; fails only when the list cannot be read.
Result<void> allow_stored_folders(const framework::AppHandle& app, db::Db& db);

}  // namespace quorvane_lib::library
