#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "command/registry.hpp"
#include "civitai/page.hpp"
#include "error/result.hpp"
#include "framework/app.hpp"

namespace quorvane_lib::civitai::commands {

// The Civitai section's commands. They use the shared CivitaiClient and SettingsStore
// (and Db for the folder choice); a failure is answered as the AppError unchanged.

// "civitai_images": one page of the feed, each item marked when the favourites folder
// holds its id. The folder is read only after the page has arrived.
Result<CivitaiPage> civitai_images(const framework::AppHandle& app, const CivitaiQuery& query);
// "civitai_set_favorite": saves (favorite true) or removes the favourite `id`; answers
// `favorite`. An id below 1 is refused before anything else; an existing file is kept
// and nothing is downloaded.
Result<bool> civitai_set_favorite(const framework::AppHandle& app, std::int64_t id, const std::string& url, bool favorite);
// "civitai_choose_favorites_dir": asks for a folder, stores it normalised, tells every
// window; none (and no change) when the dialog was cancelled.
Result<std::optional<std::string>> civitai_choose_favorites_dir(const framework::AppHandle& app, std::string window = {});
// "civitai_favorites_dir": the folder as text (bytes that are not UTF-8 replaced).
Result<std::string> civitai_favorites_dir(const framework::AppHandle& app);

void wire(command::Registry& registry);

}  // namespace quorvane_lib::civitai::commands
