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
         "$USERDATA/epiphany/**", "$HOME/.pki/**", "$HOME/.kube/**", "$HOME/.docker/**", "$HOME/.netrc",
         // The same stores of other common browsers and mail programs, also as Flatpak and Snap
         // packages keep them, KDE's wallet, and the tokens of version control, package registry
         // and cloud storage tools.
         "$HOME/.thunderbird/**", "$HOME/.config/google-chrome/**", "$HOME/.config/google-chrome-beta/**",
         "$HOME/.config/google-chrome-unstable/**", "$HOME/.config/BraveSoftware/**", "$HOME/.config/vivaldi/**",
         "$HOME/.config/microsoft-edge/**", "$HOME/.var/app/org.mozilla.firefox/**",
         "$HOME/.var/app/org.mozilla.Thunderbird/**", "$HOME/.var/app/org.chromium.Chromium/**",
         "$HOME/.var/app/com.google.Chrome/**", "$HOME/.var/app/com.brave.Browser/**", "$HOME/snap/firefox/**",
         "$HOME/snap/thunderbird/**", "$HOME/snap/chromium/**", "$HOME/snap/brave/**", "$USERDATA/kwalletd/**",
         "$HOME/.git-credentials", "$HOME/.config/git/credentials", "$HOME/.config/gh/**", "$HOME/.config/rclone/**",
         "$HOME/.npmrc", "$HOME/.pypirc", "$HOME/.cargo/credentials", "$HOME/.cargo/credentials.toml",
         "$HOME/.config/gcloud/**", "$HOME/.azure/**"},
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
