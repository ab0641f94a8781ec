#include "config/asset_scope.hpp"

#include "library/probe/format.hpp"

namespace quorvane_lib::config {

namespace {

// The page loads nothing but the pictures and videos of the catalogue, so only the files the
// scan would take are served: no list of the places that hold secrets is ever complete, and
// what a watched folder holds besides media (a key, a token, a database) stays unserved even
// where no denied pattern names it.
bool scanned_name(std::string_view name) { return library::probe::format_from_name(name).has_value(); }

}  // namespace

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
         "$HOME/.config/gcloud/**", "$HOME/.azure/**",
         // Browsers not covered above: Firefox's newer profile folder, Opera (also its beta and
         // developer builds), and Edge, Vivaldi and Opera as Flatpak or Snap packages.
         "$HOME/.config/mozilla/**", "$HOME/.config/opera/**", "$HOME/.config/opera-beta/**",
         "$HOME/.config/opera-developer/**", "$HOME/.var/app/com.microsoft.Edge/**",
         "$HOME/.var/app/com.vivaldi.Vivaldi/**", "$HOME/.var/app/com.opera.Opera/**", "$HOME/snap/opera/**",
         // Messengers keep their session keys and message databases in their folders, Pidgin its
         // account passwords in plain text.
         "$HOME/.config/Signal/**", "$HOME/.var/app/org.signal.Signal/**", "$HOME/snap/signal-desktop/**",
         "$USERDATA/TelegramDesktop/**", "$HOME/.var/app/org.telegram.desktop/**", "$HOME/snap/telegram-desktop/**",
         "$HOME/.purple/**", "$HOME/.var/app/im.pidgin.Pidgin/**", "$HOME/.config/discord/**",
         "$HOME/.config/discordcanary/**", "$HOME/.config/discordptb/**", "$HOME/.var/app/com.discordapp.Discord/**",
         "$HOME/snap/discord/**", "$HOME/.config/Slack/**", "$HOME/.var/app/com.slack.Slack/**", "$HOME/snap/slack/**",
         // Saved server passwords and tokens: FileZilla's sites, Vault, s3cmd, Terraform, Maven.
         "$HOME/.config/filezilla/**", "$HOME/.var/app/org.filezillaproject.Filezilla/**", "$HOME/.vault-token",
         "$HOME/.s3cfg", "$HOME/.terraform.d/**", "$HOME/.terraformrc", "$HOME/.m2/settings.xml",
         "$HOME/.m2/settings-security.xml",
         // VS Code's stored state: sign-in sessions, its cookies and what extensions keep, and
         // its secrets too where no keyring is running. (~/.vscode holds only extensions.)
         "$HOME/.config/Code/**", "$HOME/.config/VSCodium/**", "$HOME/.var/app/com.visualstudio.code/**",
         // Shell and interpreter histories: passwords typed on a command line stay in them. Named
         // one by one rather than by a wildcard, so that one kept elsewhere behind a link is denied
         // at its target too.
         "$HOME/.bash_history", "$HOME/.zsh_history", "$HOME/.histfile", "$USERDATA/fish/fish_history",
         "$HOME/.python_history", "$HOME/.psql_history", "$HOME/.mysql_history", "$HOME/.sqlite_history",
         "$HOME/.node_repl_history", "$HOME/.rediscli_history"},
        &scanned_name,
    };
}

framework::ScopePatterns resolved_asset_scope(const ScopeFolders& folders) {
    const std::vector<std::pair<std::string, std::string>> values{
        {"APPDATA", folders.data_dir.string()},
        {"APPLOCALDATA", folders.data_dir.string()},
        {"USERDATA", folders.user_data.string()},
        {"HOME", folders.home.string()}};
    auto patterns = asset_scope_patterns();
    for (auto* list : {&patterns.allowed, &patterns.denied}) {
        for (auto& pattern : *list) pattern = framework::resolve_variables(pattern, values);
    }
    return patterns;
}

}  // namespace quorvane_lib::config
