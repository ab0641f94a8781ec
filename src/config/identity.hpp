#pragma once

#include <string_view>

namespace quorvane_lib::config {

// The program's identity, compiled in.
inline constexpr std::string_view kProductName = "Quorvane";
// Set by the build from the project version, in a translation unit of its own (version.cpp), so a
// test build of the same program can carry another version without compiling everything again.
extern const std::string_view kVersion;
// Names the per-user data and log folders.
inline constexpr std::string_view kIdentifier = "com.quorvane";

}  // namespace quorvane_lib::config
