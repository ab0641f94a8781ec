#pragma once

#include <filesystem>

#include "paths/paths.hpp"
#include "error/result.hpp"
#include "framework/app.hpp"
#include "settings/settings.hpp"

namespace quorvane_lib::civitai {

// The favourites folder: the "civitaiFavoritesDir" setting when it is set (unchanged, its
// existence not tested), else "Civitai Favorites" in the user's Pictures folder. Platform
// with err_platform when neither can be found. Neither creates nor tests the folder.
Result<std::filesystem::path> favorites_dir(const settings::Settings& settings,
                                            const paths::Environment& environment);
// The same with the environment the application uses: an paths::Environment
// registered as shared state (tests), else the process's own.
Result<std::filesystem::path> favorites_dir(const framework::AppHandle& app, const settings::Settings& settings);

}  // namespace quorvane_lib::civitai
