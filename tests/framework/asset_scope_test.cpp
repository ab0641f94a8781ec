/*
 * Checks the asset scope that decides which absolute file paths may be served. It combines
 * configured allow patterns for the program's data folders, a long deny list of credential stores
 * and histories, and folders granted at runtime through allow_directory. A parameterised fixture
 * builds a temporary home holding secrets and links that escape a watched folder. It then compares
 * is_allowed for a scope with no grant, one granting all of home and one granting only ~/Pics.
 * Further tests decode percent-encoded paths first, move denied folders behind links and advance a
 * test clock, write paths through "..", doubled slashes or a trailing slash, and pin variable
 * escaping and the exact pattern lists.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "config/asset_scope.hpp"
#include "framework/asset_scope.hpp"
#include "support/temp_dir.hpp"

namespace quorvane_lib::framework {
namespace {

namespace fs = std::filesystem;

// The scopes' clock in these tests: it moves only when a test moves it.
std::chrono::steady_clock::time_point now{};
// The scope reads time only through this function pointer, so advancing `now` is the only way time
// passes for it; nothing here resets `now`, so it only grows across the tests in one process.
std::chrono::steady_clock::time_point test_clock() { return now; }

// Parent folders are made first so a file of any depth can be created in one call.
void touch(const fs::path& path) {
    fs::create_directories(path.parent_path());
    // The temporary stream closes at the end of the statement, so the file exists on disk before
    // the next step links to it.
    std::ofstream(path) << "x";
}

// A home folder with the program's data folder, a watched picture folder, its
// look-alike sibling, secrets, and links pointing out of the watched folder. The home
// folder's name is the parameter: glob characters in it must count literally.
class AssetScopeTest : public ::testing::TestWithParam<const char*> {
protected:
    // Every file is created before any link, so every link in the tree points at something that
    // exists.
    void SetUp() override {
        touch(data / "thumbs/a.jpg");
        touch(home / "Pics/a.jpg");
        touch(home / "Pics2/b.jpg");
        touch(home / ".ssh/id_ed25519");
        touch(home / ".gnupg/pubring.kbx");
        touch(home / "Library/Keychains/login.keychain");
        // These secrets match deny patterns of the configured list one by one, and the first test
        // expects each refused under every scope.
        for (const char* secret : {".local/share/keyrings/login.keyring", ".password-store/mail.gpg",
                                   ".mozilla/firefox/x.default-esr/logins.json", ".config/chromium/Default/Login Data",
                                   ".local/share/epiphany/cookies.sqlite", ".pki/nssdb/key4.db", ".kube/config",
                                   ".docker/config.json", ".netrc"}) {
            touch(home / secret);
        }
        touch(root.path() / "outside/notes.txt");
        touch(root.path() / "aws-real/credentials");
        // ~/.aws is a link to a folder outside home, so the case for aws-real/credentials passes
        // only if the deny pattern follows the link to its target.
        fs::create_directory_symlink(root.path() / "aws-real", home / ".aws");
        // A secret under a picture's name inside the watched folder; with the name filter off,
        // only the deny list can refuse it.
        fs::create_symlink(home / ".ssh/id_ed25519", home / "Pics/key.jpg");
        // A folder link, so the path to the key ends in a plain name under Pics/keys and no
        // segment of it names .ssh.
        fs::create_directory_symlink(home / ".ssh", home / "Pics/keys");
        // Its target sits in no granted place, so a link must not inherit the grant of the folder
        // it sits in.
        fs::create_symlink(root.path() / "outside/notes.txt", home / "Pics/notes.jpg");
    }

    // The configured patterns without the filter by name: the deny list must hold on its own,
    // since a secret may be kept under a picture's name.
    AssetScope scope() const {
        // The deny cases under .local/share, such as keyrings and epiphany, are created under the
        // second folder given here.
        auto patterns = config::resolved_asset_scope({data, home / ".local/share", home});
        // Clearing served_name leaves nothing but the allow and deny patterns to judge a path.
        patterns.served_name = nullptr;
        // Each scope gets the same test clock, so one advance of `now` reaches all of them.
        return AssetScope(std::move(patterns), &test_clock);
    }

    // Members initialise in declaration order, so root must come before home and data, which both
    // call root.path().
    quorvane_test::TempDir root;
    // GetParam supplies a home folder name that may hold glob characters, such as "h*e".
    fs::path home = root.path() / GetParam();
    // data lies inside home, so granting home also covers it; the table still expects data allowed
    // with no grant at all.
    fs::path data = home / ".local/share/com.quorvane";
};

// Three scopes built from identical patterns differ only in their runtime grant, so each case row
// checks one path against all three.
TEST_P(AssetScopeTest, ConfiguredScopeAndRuntimeGrants) {
    struct Case {
        const char* what;
        fs::path path;
        bool before_grant;  // only the configured patterns
        bool home_watched;  // the whole home folder granted
        bool pics_watched;  // only ~/Pics granted
    } cases[] = {
        {"data folder without any watched folder", data / "thumbs/a.jpg", true, true, true},
        {"file in the watched folder", home / "Pics/a.jpg", false, true, true},
        {"~/.ssh inside a watched home", home / ".ssh/id_ed25519", false, false, false},
        {"~/.gnupg inside a watched home", home / ".gnupg/pubring.kbx", false, false, false},
        {"keychains inside a watched home", home / "Library/Keychains/login.keychain", false, false, false},
        {"the desktop keyrings", home / ".local/share/keyrings/login.keyring", false, false, false},
        {"the password store", home / ".password-store/mail.gpg", false, false, false},
        {"a Firefox profile", home / ".mozilla/firefox/x.default-esr/logins.json", false, false, false},
        {"a Chromium profile", home / ".config/chromium/Default/Login Data", false, false, false},
        {"an Epiphany profile", home / ".local/share/epiphany/cookies.sqlite", false, false, false},
        {"the NSS certificate store", home / ".pki/nssdb/key4.db", false, false, false},
        {"cluster credentials", home / ".kube/config", false, false, false},
        {"container registry credentials", home / ".docker/config.json", false, false, false},
        {"network login file", home / ".netrc", false, false, false},
        {"~/.aws is a link: its target stays denied", root.path() / "aws-real/credentials", false, false, false},
        {"\"..\" out of the watched folder into ~/.ssh", home / "Pics/../.ssh/id_ed25519", false, false, false},
        {"file link inside the watched folder into ~/.ssh", home / "Pics/key.jpg", false, false, false},
        {"folder link inside the watched folder into ~/.ssh", home / "Pics/keys/id_ed25519", false, false, false},
        {"link inside the watched folder to an ungranted place", home / "Pics/notes.jpg", false, false, false},
        {"sibling whose name starts with the watched folder's", home / "Pics2/b.jpg", false, true, false},
        {"file that does not exist", home / "Pics/missing.jpg", false, false, false},
        {"relative path", fs::path("Pics/a.jpg"), false, false, false},
    };
    // No grant: only the configured allow patterns admit anything, so only the data folder's file
    // is expected true.
    auto configured = scope();
    auto home_watched = scope();
    // Granting all of home must still leave every denied store refused inside it.
    home_watched.allow_directory(home);
    auto pics_watched = scope();
    // Granting only ~/Pics must admit neither its look-alike sibling Pics2 nor anything its links
    // lead to.
    pics_watched.allow_directory(home / "Pics");
    for (const auto& c : cases) {
        // The `what` text labels which row failed, since one test covers every case.
        EXPECT_EQ(configured.is_allowed(c.path), c.before_grant) << c.what;
        EXPECT_EQ(home_watched.is_allowed(c.path), c.home_watched) << c.what;
        EXPECT_EQ(pics_watched.is_allowed(c.path), c.pics_watched) << c.what;
    }
}

// Percent escapes decode before judging, so an encoded ".." cannot pass as a plain name: "%2E%2E"
// becomes "..", "%2F" becomes "/", and "%61.jpg" becomes "a.jpg". Lowercase hex is accepted too.
TEST_P(AssetScopeTest, PercentEncodedPathsAreDecodedBeforeTheyAreJudged) {
    auto watched = scope();
    watched.allow_directory(home / "Pics");
    struct Case {
        std::string encoded;
        // An empty optional stands for an input percent_decode must reject: an encoded NUL byte,
        // the non-hex "%zz" and the cut-off "%2".
        std::optional<bool> allowed;  // none: the URL path does not decode
    } cases[] = {
        {(home / "Pics").string() + "/a.jpg", true},
        {(home / "Pics").string() + "/%61.jpg", true},
        {(home / "Pics").string() + "/%2E%2E/.ssh/id_ed25519", false},
        {(home / "Pics").string() + "/%2e%2e%2F.ssh%2Fid_ed25519", false},
        {(home / "Pics").string() + "/a.jpg%00.png", std::nullopt},
        {(home / "Pics").string() + "/%zz", std::nullopt},
        {(home / "Pics").string() + "/a%2", std::nullopt},
    };
    for (const auto& c : cases) {
        auto decoded = percent_decode(c.encoded);
        // ASSERT stops the test on a mismatch, so the dereference below runs only when both
        // optionals hold a value.
        ASSERT_EQ(decoded.has_value(), c.allowed.has_value()) << c.encoded;
        if (decoded) {
            EXPECT_EQ(watched.is_allowed(*decoded), *c.allowed) << c.encoded;
        }
    }
}

// Denied folders are judged by where they lead: one that becomes a link after the scope was built,
// or a denied link pointed elsewhere, is denied at its new target once the resolved forms are due.
TEST_P(AssetScopeTest, DeniedFoldersMadeLinksLaterAreDeniedWhereTheyLead) {
    // shared sits outside home and is granted explicitly, so all three files are allowed before
    // any link exists.
    const fs::path shared = root.path() / "shared";
    touch(shared / "kube/config");
    touch(shared / "gnupg/secring.gpg");
    touch(shared / "aws/credentials");
    auto watched = scope();
    watched.allow_directory(shared);
    EXPECT_TRUE(watched.is_allowed(shared / "kube/config"));
    EXPECT_TRUE(watched.is_allowed(shared / "gnupg/secring.gpg"));
    EXPECT_TRUE(watched.is_allowed(shared / "aws/credentials"));

    // Three changes made after the scope was built: a new link, a folder replaced by a link, and
    // an existing link repointed.
    fs::remove_all(home / ".kube");
    fs::create_directory_symlink(shared / "kube", home / ".kube");  // a new link
    fs::remove_all(home / ".gnupg");
    fs::create_directory_symlink(shared / "gnupg", home / ".gnupg");  // a folder replaced by a link
    // remove, not remove_all, because ~/.aws is a link: this drops the link and leaves aws-real in
    // place.
    fs::remove(home / ".aws");
    fs::create_directory_symlink(shared / "aws", home / ".aws");  // a link pointed elsewhere
    // Advancing by exactly kDeniedLinksFresh makes the resolved forms of the denied folders due
    // again, so the next checks see the new links.
    now += AssetScope::kDeniedLinksFresh;
    struct Case {
        const char* what;
        fs::path path;
    } cases[] = {
        {"target of a denied folder linked after start", shared / "kube/config"},
        {"target of a denied folder replaced by a link", shared / "gnupg/secring.gpg"},
        {"the same through the link", home / ".gnupg/secring.gpg"},
        {"new target of a denied link pointed elsewhere", shared / "aws/credentials"},
    };
    // Each path is denied both at its target in shared and, in one case, through the link itself,
    // even though shared is still granted.
    for (const auto& c : cases) EXPECT_FALSE(watched.is_allowed(c.path)) << c.what;
    // The refresh must leave the configured allow patterns working.
    EXPECT_TRUE(watched.is_allowed(data / "thumbs/a.jpg"));
}

// The well-known stores of saved logins, cookies and tokens stay refused inside a watched home,
// however the path to them is written or linked; what merely sits beside them is served.
TEST_P(AssetScopeTest, CredentialStoresStayDeniedInAWatchedHome) {
    // Paths relative to home covering browsers, mail, messengers, Flatpak and Snap copies, tool
    // tokens and shell histories; each is created below and expected refused.
    const fs::path stores[] = {
        ".thunderbird/x.default-release/logins.json",
        ".config/google-chrome/Default/Login Data",
        ".config/google-chrome-beta/Default/Cookies",
        ".config/google-chrome-unstable/Default/Login Data",
        ".config/BraveSoftware/Brave-Browser/Default/Login Data",
        ".config/vivaldi/Default/Login Data",
        ".config/microsoft-edge/Default/Login Data",
        ".var/app/org.mozilla.firefox/.mozilla/firefox/x.default-release/logins.json",
        ".var/app/org.mozilla.Thunderbird/.thunderbird/x.default-release/key4.db",
        ".var/app/org.chromium.Chromium/config/chromium/Default/Login Data",
        ".var/app/com.google.Chrome/config/google-chrome/Default/Login Data",
        ".var/app/com.brave.Browser/config/BraveSoftware/Brave-Browser/Default/Login Data",
        "snap/firefox/common/.mozilla/firefox/x.default/logins.json",
        "snap/thunderbird/common/.thunderbird/x.default/logins.json",
        "snap/chromium/common/chromium/Default/Login Data",
        "snap/brave/current/.config/BraveSoftware/Brave-Browser/Default/Login Data",
        ".local/share/kwalletd/kdewallet.kwl",
        ".git-credentials",
        ".config/git/credentials",
        ".config/gh/hosts.yml",
        ".config/rclone/rclone.conf",
        ".npmrc",
        ".pypirc",
        ".cargo/credentials",
        ".cargo/credentials.toml",
        ".config/gcloud/credentials.db",
        ".azure/msal_token_cache.json",
        ".config/mozilla/firefox/x.default-release/logins.json",
        ".config/opera/Login Data",
        ".config/opera-beta/Cookies",
        ".var/app/com.microsoft.Edge/config/microsoft-edge/Default/Login Data",
        ".var/app/com.vivaldi.Vivaldi/config/vivaldi/Default/Login Data",
        ".var/app/com.opera.Opera/config/opera/Login Data",
        "snap/opera/current/.config/opera/Login Data",
        ".config/Signal/config.json",
        ".var/app/org.signal.Signal/config/Signal/sql/db.sqlite",
        "snap/signal-desktop/current/.config/Signal/config.json",
        ".local/share/TelegramDesktop/tdata/key_datas",
        ".var/app/org.telegram.desktop/data/TelegramDesktop/tdata/key_datas",
        "snap/telegram-desktop/current/.local/share/TelegramDesktop/tdata/key_datas",
        ".purple/accounts.xml",
        ".var/app/im.pidgin.Pidgin/data/.purple/accounts.xml",
        ".config/discord/Local Storage/leveldb/000005.ldb",
        ".config/discordcanary/Local Storage/leveldb/000005.ldb",
        ".var/app/com.discordapp.Discord/config/discord/Local Storage/leveldb/000005.ldb",
        "snap/discord/current/.config/discord/Local Storage/leveldb/000005.ldb",
        ".config/Slack/Cookies",
        ".var/app/com.slack.Slack/config/Slack/Cookies",
        "snap/slack/current/.config/Slack/Cookies",
        ".config/filezilla/sitemanager.xml",
        ".var/app/org.filezillaproject.Filezilla/config/filezilla/recentservers.xml",
        ".vault-token",
        ".s3cfg",
        ".terraform.d/credentials.tfrc.json",
        ".terraformrc",
        ".m2/settings.xml",
        ".m2/settings-security.xml",
        ".config/Code/User/globalStorage/state.vscdb",
        ".config/Code/Cookies",
        ".config/VSCodium/User/globalStorage/state.vscdb",
        ".var/app/com.visualstudio.code/config/Code/User/globalStorage/state.vscdb",
        ".bash_history",
        ".zsh_history",
        ".histfile",
        ".python_history",
        ".psql_history",
        ".mysql_history",
        ".sqlite_history",
        ".node_repl_history",
        ".local/share/fish/fish_history",
    };
    for (const auto& store : stores) touch(home / store);
    // Near-misses expected allowed: a file beside a denied one, other Flatpak and Snap apps, a
    // longer folder name, Maven's repository, and a history name with more after it. A deny must
    // match whole segments or the exact file, not a name's prefix.
    touch(home / ".config/git/config.jpg");
    touch(home / ".var/app/org.gimp.GIMP/a.jpg");
    touch(home / "snap/other/a.jpg");
    touch(home / ".config/google-chrome-notes.jpg");
    touch(home / ".m2/repository/a.jpg");
    touch(home / ".bash_history.jpg");
    // Links inside Pics into a denied file and a denied folder; both are expected refused through
    // the link.
    fs::create_symlink(home / ".git-credentials", home / "Pics/tokens.jpg");
    fs::create_directory_symlink(home / ".thunderbird", home / "Pics/mail");
    // Stores kept in a synced folder, with links where their programs look for them.
    touch(home / "Sync/opera-developer/Login Data");
    // The real store lies in Sync, which matches no deny pattern; only the link sitting at the
    // denied name leads there, so the scope must deny where denied links point.
    fs::create_directory_symlink(home / "Sync/opera-developer", home / ".config/opera-developer");
    touch(home / "Sync/discordptb/Local Storage/leveldb/000005.ldb");
    fs::create_directory_symlink(home / "Sync/discordptb", home / ".config/discordptb");
    touch(home / "Sync/rediscli_history");
    // The same for a single file: .rediscli_history is an exact-file deny pattern and here it is a
    // link into Sync.
    fs::create_symlink(home / "Sync/rediscli_history", home / ".rediscli_history");
    // Built after every link exists, so unlike the previous test no clock advance is needed.
    auto watched = scope();
    watched.allow_directory(home);
    for (const auto& store : stores) {
        EXPECT_FALSE(watched.is_allowed(home / store)) << store;
        // The same file named through "..", doubled or dotted segments, or with a trailing slash.
        const auto written = (home / "Pics/..").string() + "//" + store.string();
        EXPECT_FALSE(watched.is_allowed(written)) << written;
        // A "." segment and a trailing slash, e.g. "<root>/home/./.npmrc/", even though the path
        // names a file.
        EXPECT_FALSE(watched.is_allowed((home / "./" / store).string() + "/")) << store << "/";
    }
    // These cases check links and near-misses, judged against the scope granting all of home.
    const struct {
        const char* what;
        fs::path path;
        bool allowed;
    } cases[] = {
        {"file link into a denied file", home / "Pics/tokens.jpg", false},
        {"folder link into a denied folder", home / "Pics/mail/x.default-release/logins.json", false},
        {"a browser profile that a denied link leads to", home / "Sync/opera-developer/Login Data", false},
        {"a messenger's folder that a denied link leads to",
         home / "Sync/discordptb/Local Storage/leveldb/000005.ldb", false},
        {"a history that a denied link leads to", home / "Sync/rediscli_history", false},
        {"beside a denied file in its folder", home / ".config/git/config.jpg", true},
        {"another Flatpak app's data", home / ".var/app/org.gimp.GIMP/a.jpg", true},
        {"another Snap's data", home / "snap/other/a.jpg", true},
        {"a name that starts like a denied folder", home / ".config/google-chrome-notes.jpg", true},
        {"beside Maven's settings", home / ".m2/repository/a.jpg", true},
        {"a history's name with more after it", home / ".bash_history.jpg", true},
    };
    // Only the first five rows are refused; the rest sit beside denied stores and are served
    // because home is granted.
    for (const auto& c : cases) EXPECT_EQ(watched.is_allowed(c.path), c.allowed) << c.what;
}

// Each value becomes the home folder's name. If it were used as a glob unescaped, "h[o]me" would
// match only a folder named "home", and "h*e" or "h?me" would match other names, so grants and
// denials under home would miss or spread.
INSTANTIATE_TEST_SUITE_P(HomeNames, AssetScopeTest,
                         ::testing::Values("home", "h[o]me", "ho[me", "h]ome", "h*e", "h?me", "h\\[o]me"));

TEST(AssetScopePatterns, VariablesAndGlobs) {
    // $HOME is replaced by its value and the rest of the pattern, including "**", is kept.
    EXPECT_EQ(resolve_variables("$HOME/.ssh/**", {{"HOME", "/home/u"}}), "/home/u/.ssh/**");
    // Each glob character in the value is escaped with a backslash, the backslash included:
    // "[u]*?\" becomes "\[u\]\*\?\\", while the pattern's own "**" stays active.
    EXPECT_EQ(resolve_variables("$HOME/.ssh/**", {{"HOME", "/home/[u]*?\\"}}), "/home/\\[u\\]\\*\\?\\\\/.ssh/**");
    // A variable matches only its whole name: $HOMEX names no given variable, so it is left
    // unchanged rather than read as $HOME followed by "X".
    EXPECT_EQ(resolve_variables("$HOMEX/**", {{"HOME", "/home/u"}}), "$HOMEX/**");
    // Exactly two allow patterns, both whole-folder.
    EXPECT_EQ(config::asset_scope_patterns().allowed, (std::vector<std::string>{"$APPDATA/**", "$APPLOCALDATA/**"}));
    // The deny list is compared in full and in order, so adding or moving a pattern means updating
    // this list too.
    EXPECT_EQ(config::asset_scope_patterns().denied,
              (std::vector<std::string>{"$HOME/.ssh/**", "$HOME/.gnupg/**", "$HOME/.aws/**", "$HOME/Library/Keychains/**",
                                        "$USERDATA/keyrings/**", "$HOME/.password-store/**", "$HOME/.mozilla/**",
                                        "$HOME/.config/chromium/**", "$USERDATA/epiphany/**", "$HOME/.pki/**",
                                        "$HOME/.kube/**", "$HOME/.docker/**", "$HOME/.netrc", "$HOME/.thunderbird/**",
                                        "$HOME/.config/google-chrome/**", "$HOME/.config/google-chrome-beta/**",
                                        "$HOME/.config/google-chrome-unstable/**", "$HOME/.config/BraveSoftware/**",
                                        "$HOME/.config/vivaldi/**", "$HOME/.config/microsoft-edge/**",
                                        "$HOME/.var/app/org.mozilla.firefox/**", "$HOME/.var/app/org.mozilla.Thunderbird/**",
                                        "$HOME/.var/app/org.chromium.Chromium/**", "$HOME/.var/app/com.google.Chrome/**",
                                        "$HOME/.var/app/com.brave.Browser/**", "$HOME/snap/firefox/**",
                                        "$HOME/snap/thunderbird/**", "$HOME/snap/chromium/**", "$HOME/snap/brave/**",
                                        "$USERDATA/kwalletd/**", "$HOME/.git-credentials", "$HOME/.config/git/credentials",
                                        "$HOME/.config/gh/**", "$HOME/.config/rclone/**", "$HOME/.npmrc", "$HOME/.pypirc",
                                        "$HOME/.cargo/credentials", "$HOME/.cargo/credentials.toml",
                                        "$HOME/.config/gcloud/**", "$HOME/.azure/**", "$HOME/.config/mozilla/**",
                                        "$HOME/.config/opera/**", "$HOME/.config/opera-beta/**",
                                        "$HOME/.config/opera-developer/**", "$HOME/.var/app/com.microsoft.Edge/**",
                                        "$HOME/.var/app/com.vivaldi.Vivaldi/**", "$HOME/.var/app/com.opera.Opera/**",
                                        "$HOME/snap/opera/**", "$HOME/.config/Signal/**",
                                        "$HOME/.var/app/org.signal.Signal/**", "$HOME/snap/signal-desktop/**",
                                        "$USERDATA/TelegramDesktop/**", "$HOME/.var/app/org.telegram.desktop/**",
                                        "$HOME/snap/telegram-desktop/**", "$HOME/.purple/**",
                                        "$HOME/.var/app/im.pidgin.Pidgin/**", "$HOME/.config/discord/**",
                                        "$HOME/.config/discordcanary/**", "$HOME/.config/discordptb/**",
                                        "$HOME/.var/app/com.discordapp.Discord/**", "$HOME/snap/discord/**",
                                        "$HOME/.config/Slack/**", "$HOME/.var/app/com.slack.Slack/**", "$HOME/snap/slack/**",
                                        "$HOME/.config/filezilla/**", "$HOME/.var/app/org.filezillaproject.Filezilla/**",
                                        "$HOME/.vault-token", "$HOME/.s3cfg", "$HOME/.terraform.d/**", "$HOME/.terraformrc",
                                        "$HOME/.m2/settings.xml", "$HOME/.m2/settings-security.xml",
                                        "$HOME/.config/Code/**", "$HOME/.config/VSCodium/**",
                                        "$HOME/.var/app/com.visualstudio.code/**", "$HOME/.bash_history",
                                        "$HOME/.zsh_history", "$HOME/.histfile", "$USERDATA/fish/fish_history",
                                        "$HOME/.python_history", "$HOME/.psql_history", "$HOME/.mysql_history",
                                        "$HOME/.sqlite_history", "$HOME/.node_repl_history", "$HOME/.rediscli_history"}));
}

}  // namespace
}  // namespace quorvane_lib::framework
