/*
 * Finds where favourites are kept. The second overload picks an Environment, preferring one
 * registered as app state, and passes it with the settings to the first overload.
 */
#include "civitai/favorites_dir.hpp"

#include "i18n/locale.hpp"
#include "i18n/messages.hpp"

namespace quorvane_lib::civitai {

Result<std::filesystem::path> favorites_dir(const settings::Settings& settings,
                                            const paths::Environment& environment) {
    if (settings.civitai_favorites_dir) return std::filesystem::path(*settings.civitai_favorites_dir);
    auto pictures = paths::pictures_folder(environment);
    // A Pictures folder that cannot be found becomes this call's failure with the same error, so
    // no path is guessed.
    if (!pictures) return fail(pictures.error());
    return *pictures / "Civitai Favorites";
}

Result<std::filesystem::path> favorites_dir(const framework::AppHandle& app, const settings::Settings& settings) {
    if (const auto* environment = app.try_state<paths::Environment>()) return favorites_dir(settings, *environment);
    return favorites_dir(settings, paths::Environment::of_process());
}

}  // namespace quorvane_lib::civitai
