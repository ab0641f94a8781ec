#pragma once
// Each window's native look in step with the "theme" preference: the toolkit theme and the
// colour the window and its web view show before, and behind, the page.

#include "framework/app.hpp"
#include "framework/window.hpp"
#include "settings/settings.hpp"

namespace quorvane_lib::window::appearance {

// The page's own two backgrounds.
inline constexpr framework::Rgba dark{11, 12, 14, 255};
inline constexpr framework::Rgba light{246, 246, 247, 255};

/// The theme asked of the toolkit: none (follow the system) for "system".
std::optional<framework::Theme> window_theme(settings::ThemePreference preference);
/// The colour a window starts with, before the system's appearance is known: light only for "light".
framework::Rgba initial_colour(settings::ThemePreference preference);

/// Theme, then colour (for "system" from the window's system appearance), then the window's and
/// the web view's background; stops at the first refusal and returns it.
framework::Result<void> apply(const framework::Window& window, settings::ThemePreference preference);

/// `apply` for every open window; a refusal is logged and the next window handled.
void apply_all(const framework::AppHandle& app, settings::ThemePreference preference);

/// The system appearance of a window changed: under "system" its backgrounds follow.
void sync_background(const framework::Window& window, bool dark);

}  // namespace quorvane_lib::window::appearance
