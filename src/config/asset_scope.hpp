#pragma once

#include <filesystem>

#include "framework/asset_scope.hpp"

namespace quorvane_lib::config {

// The asset protocol's initial scope as configured, with "$APPDATA", "$APPLOCALDATA"
// (both the data folder), "$USERDATA" (the user's data folder, which holds ours) and
// "$HOME" still unresolved.
framework::ScopePatterns asset_scope_patterns();
// The same with the variables replaced for this run.
framework::ScopePatterns resolved_asset_scope(const std::filesystem::path& data_dir, const std::filesystem::path& home);

}  // namespace quorvane_lib::config
