#pragma once

#include <filesystem>

#include "framework/asset_scope.hpp"

namespace quorvane_lib::config {

// The asset protocol's initial scope as configured, with "$APPDATA", "$APPLOCALDATA"
// (both the data folder), "$USERDATA" (the user's data home, where other programs keep
// their data) and "$HOME" still unresolved. Only names the folder scan takes are served.
framework::ScopePatterns asset_scope_patterns();

// What the variables stand for in this run.
struct ScopeFolders {
    std::filesystem::path data_dir;   // the program's data folder
    std::filesystem::path user_data;  // the user's data home ($XDG_DATA_HOME, else ~/.local/share)
    std::filesystem::path home;
};
// The configured scope with the variables replaced.
framework::ScopePatterns resolved_asset_scope(const ScopeFolders& folders);

}  // namespace quorvane_lib::config
