#include "config/asset_scope.hpp"

namespace quorvane_lib::config {

framework::ScopePatterns asset_scope_patterns() {
    return framework::ScopePatterns{
        {"$APPDATA/**", "$APPLOCALDATA/**"},
        {"$HOME/.ssh/**", "$HOME/.gnupg/**", "$HOME/.aws/**", "$HOME/Library/Keychains/**",
         // The credential stores of a Linux desktop: the keyrings and the password store,
         // the profiles of Debian's browsers (saved passwords and cookies), client
         // certificates and the tokens of cluster, container and network tools.
         "$USERDATA/keyrings/**", "$HOME/.password-store/**", "$HOME/.mozilla/**", "$HOME/.config/chromium/**",
         "$USERDATA/epiphany/**", "$HOME/.pki/**", "$HOME/.kube/**", "$HOME/.docker/**", "$HOME/.netrc"},
    };
}

framework::ScopePatterns resolved_asset_scope(const std::filesystem::path& data_dir, const std::filesystem::path& home) {
    const std::vector<std::pair<std::string, std::string>> values{
        {"APPDATA", data_dir.string()},
        {"APPLOCALDATA", data_dir.string()},
        {"USERDATA", data_dir.parent_path().string()},
        {"HOME", home.string()}};
    auto patterns = asset_scope_patterns();
    for (auto* list : {&patterns.allowed, &patterns.denied}) {
        for (auto& pattern : *list) pattern = framework::resolve_variables(pattern, values);
    }
    return patterns;
}

}  // namespace quorvane_lib::config
