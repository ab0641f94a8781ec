#pragma once
// The page's commands that hand files and folders to the desktop: open a catalogued file,
// show it in the file manager, copy its path, open the data folder and the favourites folder.

#include <cstdint>
#include <filesystem>
#include <string>

#include "command/registry.hpp"
#include "error/result.hpp"
#include "framework/app.hpp"

namespace quorvane_lib::app::system {

// The catalogued path of media item `id` as stored (bytes), when something is still there
// (links followed). Unknown id: NotFound media_not_found; nothing there: NotFound media_moved.
Result<std::string> existing_media_path(const framework::AppHandle& app, std::int64_t id);

// Opens `path` with the desktop's default application; a refusal is Platform err_open.
Result<void> open_path(const framework::AppHandle& app, const std::filesystem::path& path);

// Puts `text` on the clipboard; a refusal is Platform clipboard_failed.
Result<void> copy_text(const framework::AppHandle& app, std::string text);

// The command bodies.
Result<void> media_copy_path(const framework::AppHandle& app, std::int64_t id);
Result<void> media_open(const framework::AppHandle& app, std::int64_t id);
Result<void> media_reveal(const framework::AppHandle& app, std::int64_t id);
Result<void> app_open_data_dir(const framework::AppHandle& app);
// Creates the favourites folder with its missing parents (Io on failure), then opens it.
Result<void> civitai_open_favorites_dir(const framework::AppHandle& app);

void wire(command::Registry& registry);

}  // namespace quorvane_lib::app::system
