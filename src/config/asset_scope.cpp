#include "config/asset_scope.hpp"

namespace quorvane_lib::config {

framework::ScopePatterns asset_scope_patterns() {
    return framework::ScopePatterns{
        {"$APPDATA/**", "$APPLOCALDATA/**"},
        {"$HOME/.ssh/**", "$HOME/.gnupg/**", "$HOME/.aws/**", "$HOME/Library/Keychains/**"},
    };
}

framework::ScopePatterns resolved_asset_scope(const std::filesystem::path& data_dir, const std::filesystem::path& home) {
    const std::vector<std::pair<std::string, std::string>> values{
        {"APPDATA", data_dir.string()}, {"APPLOCALDATA", data_dir.string()}, {"HOME", home.string()}};
    auto patterns = asset_scope_patterns();
    for (auto* list : {&patterns.allowed, &patterns.denied}) {
        for (auto& pattern : *list) pattern = framework::resolve_variables(pattern, values);
    }
    return patterns;
}

}  // namespace quorvane_lib::config
