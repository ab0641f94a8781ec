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
std::chrono::steady_clock::time_point test_clock() { return now; }

void touch(const fs::path& path) {
    fs::create_directories(path.parent_path());
    std::ofstream(path) << "x";
}

// A home folder with the program's data folder, a watched picture folder, its
// look-alike sibling, secrets, and links pointing out of the watched folder. The home
// folder's name is the parameter: glob characters in it must count literally.
class AssetScopeTest : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override {
        touch(data / "thumbs/a.jpg");
        touch(home / "Pics/a.jpg");
        touch(home / "Pics2/b.jpg");
        touch(home / ".ssh/id_ed25519");
        touch(home / ".gnupg/pubring.kbx");
        touch(home / "Library/Keychains/login.keychain");
        for (const char* secret : {".local/share/keyrings/login.keyring", ".password-store/mail.gpg",
                                   ".mozilla/firefox/x.default-esr/logins.json", ".config/chromium/Default/Login Data",
                                   ".local/share/epiphany/cookies.sqlite", ".pki/nssdb/key4.db", ".kube/config",
                                   ".docker/config.json", ".netrc"}) {
            touch(home / secret);
        }
        touch(root.path() / "outside/notes.txt");
        touch(root.path() / "aws-real/credentials");
        fs::create_directory_symlink(root.path() / "aws-real", home / ".aws");
        fs::create_symlink(home / ".ssh/id_ed25519", home / "Pics/key.jpg");
        fs::create_directory_symlink(home / ".ssh", home / "Pics/keys");
        fs::create_symlink(root.path() / "outside/notes.txt", home / "Pics/notes.jpg");
    }

    AssetScope scope() const { return AssetScope(config::resolved_asset_scope(data, home), &test_clock); }

    quorvane_test::TempDir root;
    fs::path home = root.path() / GetParam();
    fs::path data = home / ".local/share/com.quorvane";
};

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
    auto configured = scope();
    auto home_watched = scope();
    home_watched.allow_directory(home);
    auto pics_watched = scope();
    pics_watched.allow_directory(home / "Pics");
    for (const auto& c : cases) {
        EXPECT_EQ(configured.is_allowed(c.path), c.before_grant) << c.what;
        EXPECT_EQ(home_watched.is_allowed(c.path), c.home_watched) << c.what;
        EXPECT_EQ(pics_watched.is_allowed(c.path), c.pics_watched) << c.what;
    }
}

TEST_P(AssetScopeTest, PercentEncodedPathsAreDecodedBeforeTheyAreJudged) {
    auto watched = scope();
    watched.allow_directory(home / "Pics");
    struct Case {
        std::string encoded;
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
        ASSERT_EQ(decoded.has_value(), c.allowed.has_value()) << c.encoded;
        if (decoded) {
            EXPECT_EQ(watched.is_allowed(*decoded), *c.allowed) << c.encoded;
        }
    }
}

// Denied folders are judged by where they lead: one that becomes a link after the scope was built,
// or a denied link pointed elsewhere, is denied at its new target once the resolved forms are due.
TEST_P(AssetScopeTest, DeniedFoldersMadeLinksLaterAreDeniedWhereTheyLead) {
    const fs::path shared = root.path() / "shared";
    touch(shared / "kube/config");
    touch(shared / "gnupg/secring.gpg");
    touch(shared / "aws/credentials");
    auto watched = scope();
    watched.allow_directory(shared);
    EXPECT_TRUE(watched.is_allowed(shared / "kube/config"));
    EXPECT_TRUE(watched.is_allowed(shared / "gnupg/secring.gpg"));
    EXPECT_TRUE(watched.is_allowed(shared / "aws/credentials"));

    fs::remove_all(home / ".kube");
    fs::create_directory_symlink(shared / "kube", home / ".kube");  // a new link
    fs::remove_all(home / ".gnupg");
    fs::create_directory_symlink(shared / "gnupg", home / ".gnupg");  // a folder replaced by a link
    fs::remove(home / ".aws");
    fs::create_directory_symlink(shared / "aws", home / ".aws");  // a link pointed elsewhere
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
    for (const auto& c : cases) EXPECT_FALSE(watched.is_allowed(c.path)) << c.what;
    EXPECT_TRUE(watched.is_allowed(data / "thumbs/a.jpg"));
}

// The well-known stores of saved logins, cookies and tokens stay refused inside a watched home,
// however the path to them is written or linked; what merely sits beside them is served.
TEST_P(AssetScopeTest, CredentialStoresStayDeniedInAWatchedHome) {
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
    };
    for (const auto& store : stores) touch(home / store);
    touch(home / ".config/git/config.jpg");
    touch(home / ".var/app/org.gimp.GIMP/a.jpg");
    touch(home / "snap/other/a.jpg");
    touch(home / ".config/google-chrome-notes.jpg");
    fs::create_symlink(home / ".git-credentials", home / "Pics/tokens.jpg");
    fs::create_directory_symlink(home / ".thunderbird", home / "Pics/mail");
    auto watched = scope();
    watched.allow_directory(home);
    for (const auto& store : stores) {
        EXPECT_FALSE(watched.is_allowed(home / store)) << store;
        // The same file named through "..", doubled or dotted segments, or with a trailing slash.
        const auto written = (home / "Pics/..").string() + "//" + store.string();
        EXPECT_FALSE(watched.is_allowed(written)) << written;
        EXPECT_FALSE(watched.is_allowed((home / "./" / store).string() + "/")) << store << "/";
    }
    const struct {
        const char* what;
        fs::path path;
        bool allowed;
    } cases[] = {
        {"file link into a denied file", home / "Pics/tokens.jpg", false},
        {"folder link into a denied folder", home / "Pics/mail/x.default-release/logins.json", false},
        {"beside a denied file in its folder", home / ".config/git/config.jpg", true},
        {"another Flatpak app's data", home / ".var/app/org.gimp.GIMP/a.jpg", true},
        {"another Snap's data", home / "snap/other/a.jpg", true},
        {"a name that starts like a denied folder", home / ".config/google-chrome-notes.jpg", true},
    };
    for (const auto& c : cases) EXPECT_EQ(watched.is_allowed(c.path), c.allowed) << c.what;
}

INSTANTIATE_TEST_SUITE_P(HomeNames, AssetScopeTest,
                         ::testing::Values("home", "h[o]me", "ho[me", "h]ome", "h*e", "h?me", "h\\[o]me"));

TEST(AssetScopePatterns, VariablesAndGlobs) {
    EXPECT_EQ(resolve_variables("$HOME/.ssh/**", {{"HOME", "/home/u"}}), "/home/u/.ssh/**");
    EXPECT_EQ(resolve_variables("$HOME/.ssh/**", {{"HOME", "/home/[u]*?\\"}}), "/home/\\[u\\]\\*\\?\\\\/.ssh/**");
    EXPECT_EQ(resolve_variables("$HOMEX/**", {{"HOME", "/home/u"}}), "$HOMEX/**");
    EXPECT_EQ(config::asset_scope_patterns().allowed, (std::vector<std::string>{"$APPDATA/**", "$APPLOCALDATA/**"}));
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
                                        "$HOME/.config/gcloud/**", "$HOME/.azure/**"}));
}

}  // namespace
}  // namespace quorvane_lib::framework
