#pragma once
// The tray icon, drawn in code: a framed picture with a sun and a hill, in one colour.

#include "framework/tray.hpp"

namespace quorvane_lib::app::tray_icon {

inline constexpr int kSize = 36;

// Black strokes for a light panel, white strokes for a dark one; the picture is carried by
// the alpha channel alone, so a host may tint either.
const framework::TrayPicture& for_light_panel();
const framework::TrayPicture& for_dark_panel();

}  // namespace quorvane_lib::app::tray_icon
