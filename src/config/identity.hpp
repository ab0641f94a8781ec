#pragma once

#include <string_view>

namespace quorvane_lib::config {

// The program's identity, compiled in.
inline constexpr std::string_view kProductName = "Quorvane";
inline constexpr std::string_view kVersion = QUORVANE_VERSION;  // set by the build from the project version
// Names the per-user data and log folders.
inline constexpr std::string_view kIdentifier = "com.quorvane";

}  // namespace quorvane_lib::config
