/*
 * Tests the paths module: `resolve_app_dirs` against a made-up environment and against the real
 * process one, `pictures_folder` with and without a `user-dirs.dirs` file, and `AppDirs::create`
 * on existing, missing and blocked folders. Each case runs in a fresh `TempDir`, so folders made
 * by one case cannot satisfy the next. The `fake` helper turns a map and an optional account home
 * into the `Environment` that both functions read. The error tests switch the locale to `ZhCn` and
 * then match each message by its localized prefix, not by its full text.
 */
#include "paths/paths.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <stdexcept>

#include "i18n/locale.hpp"
#include "support/temp_dir.hpp"

namespace quorvane_lib::paths {
namespace {

namespace fs = std::filesystem;
using quorvane_test::TempDir;

// A made-up environment: variables from a map, `{}` in a value standing for the test's folder.
Environment fake(const fs::path& root, std::map<std::string, std::string> variables,
                 std::optional<std::string> account_home) {
    // Only the first `{}` in a value is replaced, so with root `/tmp/r` the value `{}/home`
    // becomes `/tmp/r/home`; a value without `{}`, such as `home`, stays relative.
    auto expand = [root](std::string value) {
        if (const auto at = value.find("{}"); at != std::string::npos) value.replace(at, 2, root.string());
        return value;
    };
    // Expanding before the lambdas capture means the lookups return finished absolute paths, and
    // an empty value stays empty.
    for (auto& [name, value] : variables) value = expand(value);
    if (account_home) account_home = expand(*account_home);
    // A name missing from the map yields `std::nullopt`, while a name mapped to `""` yields an
    // empty string; the cases rely on this to tell "unset" from "empty". Both lambdas capture
    // copies, so the `Environment` outlives the locals of `fake`.
    return Environment{[variables](const char* name) -> std::optional<std::string> {
                           const auto found = variables.find(name);
                           if (found == variables.end()) return std::nullopt;
                           return found->second;
                       },
                       [account_home] { return account_home; }};
}

// `data` and `logs` are expected paths relative to the test folder. For example, in "one set, one
// unset" the trailing slash in `{}/state/` still leads to `state/com.quorvane/logs`, while data
// falls back to `HOME/.local/share`.
TEST(ResolveAppDirs, FollowsTheXdgRules) {
    struct Case {
        const char* what;
        std::map<std::string, std::string> variables;
        std::optional<std::string> account_home;
        const char* data;  // below the test folder
        const char* logs;
    } cases[] = {
        {"both set", {{"HOME", "{}/home"}, {"XDG_DATA_HOME", "{}/data"}, {"XDG_STATE_HOME", "{}/state"}}, "{}/acct",
         "data/com.quorvane", "state/com.quorvane/logs"},
        {"both unset", {{"HOME", "{}/home"}}, "{}/acct", "home/.local/share/com.quorvane",
         "home/.local/state/com.quorvane/logs"},
        {"both empty", {{"HOME", "{}/home"}, {"XDG_DATA_HOME", ""}, {"XDG_STATE_HOME", ""}}, std::nullopt,
         "home/.local/share/com.quorvane", "home/.local/state/com.quorvane/logs"},
        {"relative values are ignored",
         {{"HOME", "{}/home"}, {"XDG_DATA_HOME", "data"}, {"XDG_STATE_HOME", "./state"}}, std::nullopt,
         "home/.local/share/com.quorvane", "home/.local/state/com.quorvane/logs"},
        {"one set, one unset", {{"HOME", "{}/home"}, {"XDG_STATE_HOME", "{}/state/"}}, std::nullopt,
         "home/.local/share/com.quorvane", "state/com.quorvane/logs"},
        {"no HOME: the account's home", {{"XDG_DATA_HOME", "{}/data"}}, "{}/acct", "data/com.quorvane",
         "acct/.local/state/com.quorvane/logs"},
        {"relative HOME: the account's home", {{"HOME", "home"}}, "{}/acct", "acct/.local/share/com.quorvane",
         "acct/.local/state/com.quorvane/logs"},
        {"no home is needed when both are set", {{"XDG_DATA_HOME", "{}/data"}, {"XDG_STATE_HOME", "{}/state"}},
         std::nullopt, "data/com.quorvane", "state/com.quorvane/logs"},
    };
    for (const Case& c : cases) {
        TempDir root;
        auto dirs = resolve_app_dirs(fake(root.path(), c.variables, c.account_home));
        // `dirs` behaves like an expected-style result: it tests false on failure and then carries
        // an `error()` with a code and a message.
        ASSERT_TRUE(dirs) << c.what << ": " << dirs.error().message();
        EXPECT_EQ(fs::relative(dirs->data_dir(), root.path()), fs::path(c.data)) << c.what;
        EXPECT_EQ(fs::relative(dirs->log_dir(), root.path()), fs::path(c.logs)) << c.what;
        // Resolving must also create both folders, not just compute their paths.
        EXPECT_TRUE(fs::is_directory(dirs->data_dir())) << c.what;
        EXPECT_TRUE(fs::is_directory(dirs->log_dir())) << c.what;
    }
}

// Every case lacks a usable home for at least one of the two folders. In the last case the data
// folder could be resolved from `XDG_DATA_HOME`, but the state folder cannot.
TEST(ResolveAppDirs, WithoutAnyHomeIsAPlatformError) {
    struct Case {
        const char* what;
        std::map<std::string, std::string> variables;
        std::optional<std::string> account_home;
    } cases[] = {
        {"nothing at all", {}, std::nullopt},
        {"empty HOME, no account home", {{"HOME", ""}}, std::nullopt},
        {"relative HOME and account home", {{"HOME", "x"}}, "y"},
        {"the state folder still needs a home", {{"XDG_DATA_HOME", "{}/data"}}, std::nullopt},
    };
    // The messages are matched by their localized prefix, so the locale is fixed before any
    // resolution runs.
    i18n::set_current(i18n::Locale::ZhCn);
    for (const Case& c : cases) {
        TempDir root;
        auto dirs = resolve_app_dirs(fake(root.path(), c.variables, c.account_home));
        ASSERT_FALSE(dirs) << c.what;
        EXPECT_EQ(dirs.error().code(), AppErrorCode::Platform) << c.what;
        EXPECT_TRUE(dirs.error().message().starts_with("窗口或系统操作失败：")) << dirs.error().message();
        // Resolution must fail before it creates anything, even a data folder it could already
        // have resolved.
        EXPECT_TRUE(fs::is_empty(root.path())) << c.what << ": nothing may be created";
    }
}

// When `user_dirs` is set it is written as `config/user-dirs.dirs` below the test folder. Only the
// cases whose `XDG_CONFIG_HOME` is `{}/config` point the lookup at that file. The expected results
// show that `$HOME` is expanded, escaped quotes are unescaped, and the last matching line wins.
TEST(PicturesFolder, ReadsUserDirsElseTakesPicturesInTheHome) {
    struct Case {
        const char* what;
        std::map<std::string, std::string> variables;
        const char* user_dirs;  // written to {}/config/user-dirs.dirs when set
        const char* pictures;   // below the test folder
    } cases[] = {
        {"no file", {{"HOME", "{}/home"}}, nullptr, "home/Pictures"},
        {"$HOME form", {{"HOME", "{}/home"}, {"XDG_CONFIG_HOME", "{}/config"}},
         "# written by the desktop\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\nXDG_PICTURES_DIR=\"$HOME/Bilder\"\n", "home/Bilder"},
        {"absolute form, escaped quote", {{"HOME", "{}/home"}, {"XDG_CONFIG_HOME", "{}/config"}},
         "XDG_PICTURES_DIR=\"{}/shots \\\"x\\\"\"\n", "shots \"x\""},
        {"the last line wins", {{"HOME", "{}/home"}, {"XDG_CONFIG_HOME", "{}/config"}},
         "XDG_PICTURES_DIR=\"$HOME/A\"\nXDG_PICTURES_DIR=\"$HOME/B\"\n", "home/B"},
        {"a relative value is not a folder", {{"HOME", "{}/home"}, {"XDG_CONFIG_HOME", "{}/config"}},
         "XDG_PICTURES_DIR=\"Pics\"\n", "home/Pictures"},
        {"no Pictures line", {{"HOME", "{}/home"}, {"XDG_CONFIG_HOME", "{}/config"}},
         "XDG_MUSIC_DIR=\"$HOME/Music\"\n", "home/Pictures"},
        {"default configuration folder", {{"HOME", "{}/home"}}, nullptr, "home/Pictures"},
    };
    for (const Case& c : cases) {
        TempDir root;
        if (c.user_dirs != nullptr) {
            std::string text = c.user_dirs;
            // Only the first `{}` is replaced, the same way `fake` does it, so the absolute form
            // names a folder inside this test's root.
            if (const auto at = text.find("{}"); at != std::string::npos) text.replace(at, 2, root.path().string());
            root.write("config/user-dirs.dirs", text);
        }
        auto pictures = pictures_folder(fake(root.path(), c.variables, std::nullopt));
        ASSERT_TRUE(pictures) << c.what;
        EXPECT_EQ(fs::relative(*pictures, root.path()), fs::path(c.pictures)) << c.what;
    }
    // The file in ~/.config counts when XDG_CONFIG_HOME is unset.
    TempDir root;
    // This file sits in the default configuration folder under `HOME`, which is read when
    // `XDG_CONFIG_HOME` is unset.
    root.write("home/.config/user-dirs.dirs", "XDG_PICTURES_DIR=\"$HOME/Fotos\"\n");
    auto pictures = pictures_folder(fake(root.path(), {{"HOME", "{}/home"}}, std::nullopt));
    ASSERT_TRUE(pictures);
    EXPECT_EQ(*pictures, root.path() / "home" / "Fotos");
    // Without `HOME`, and with no account home given, there is no fallback, so the result tests
    // false.
    EXPECT_FALSE(pictures_folder(fake(root.path(), {}, std::nullopt)));
}

TEST(AppDirsCreate, ExistingFoldersAreFineAndMissingParentsAreMade) {
    TempDir root;
    const fs::path data = root.path() / "data";
    const fs::path logs = root.path() / "missing" / "parent" / "logs";
    fs::create_directory(data);
    std::ofstream(data / "library.sqlite3") << "kept";

    // Two rounds prove that `create` succeeds on folders that already exist and keeps their
    // contents: the 4-byte file holding "kept" survives both rounds.
    for (int round = 0; round < 2; ++round) {
        auto dirs = AppDirs::create(data, logs);
        ASSERT_TRUE(dirs) << dirs.error().message();
        EXPECT_EQ(dirs->data_dir(), data);
        EXPECT_EQ(dirs->log_dir(), logs);
        EXPECT_TRUE(fs::is_directory(logs));
        EXPECT_EQ(fs::file_size(data / "library.sqlite3"), 4u);
    }

    TempDir fresh;
    // The umask is narrowed only around this one call and restored right after. The created
    // folder's mode must be 0750, which matches a requested 0777 masked by 027, so `create`
    // honours the process umask.
    const mode_t mask = ::umask(027);
    auto made = AppDirs::create(fresh.path() / "d", fresh.path() / "l");
    ::umask(mask);
    ASSERT_TRUE(made);
    struct stat info {};
    ASSERT_EQ(::stat((fresh.path() / "d").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0750u);
}

// `logs_attempted` marks the cases where the data folder can be made and only the log folder
// fails. In the other cases nothing of the data path may appear.
TEST(AppDirsCreate, APlainFileInTheWayIsAnIoError) {
    struct Case {
        const char* what;
        const char* data;  // below the test folder; "file" is a plain file
        const char* logs;
        bool logs_attempted;
    } cases[] = {
        {"a file as the data folder", "file", "logs", false},
        {"a file as a parent of the data folder", "file/data", "logs", false},
        {"a file as the log folder", "data", "file", true},
        {"a file as a parent of the log folder", "data", "file/logs", true},
    };
    i18n::set_current(i18n::Locale::ZhCn);
    for (const Case& c : cases) {
        TempDir root;
        std::ofstream(root.path() / "file") << "x";
        auto dirs = AppDirs::create(root.path() / c.data, root.path() / c.logs);
        ASSERT_FALSE(dirs) << c.what;
        EXPECT_EQ(dirs.error().code(), AppErrorCode::Io) << c.what;
        EXPECT_TRUE(dirs.error().message().starts_with("文件读写失败：")) << dirs.error().message();
        // No case names `logs` directly below the root, so its presence would mean a folder was
        // created outside the requested paths.
        EXPECT_EQ(fs::exists(root.path() / "logs"), false) << c.what;
        // The blocking plain file must be left as it was, never removed or replaced by a folder.
        EXPECT_EQ(fs::is_regular_file(root.path() / "file"), true) << c.what;
        if (!c.logs_attempted) {
            EXPECT_FALSE(fs::exists(root.path() / "data")) << c.what;
        }
    }
}

// This test sets real process variables and unsets them right after the call, so later tests see
// them unset. It does this regardless of any values they held before.
TEST(ResolveAppDirs, ReadsTheProcessEnvironment) {
    TempDir root;
    const std::string data = (root.path() / "data").string();
    const std::string state = (root.path() / "state").string();
    ::setenv("XDG_DATA_HOME", data.c_str(), 1);
    ::setenv("XDG_STATE_HOME", state.c_str(), 1);
    // The overload without arguments reads the process environment; both variables are set, so no
    // home is needed.
    auto dirs = resolve_app_dirs();
    ::unsetenv("XDG_DATA_HOME");
    ::unsetenv("XDG_STATE_HOME");
    ASSERT_TRUE(dirs) << dirs.error().message();
    EXPECT_EQ(dirs->data_dir(), root.path() / "data" / "com.quorvane");
    EXPECT_EQ(dirs->log_dir(), root.path() / "state" / "com.quorvane" / "logs");
}

}  // namespace
}  // namespace quorvane_lib::paths
