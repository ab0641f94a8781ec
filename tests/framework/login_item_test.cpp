/*
 * Tests the login autostart entry. exec_argument turns one argument into its text on the Exec
 * line. XdgAutostart writes, rewrites, reads and removes a .desktop file under the autostart
 * folder it is given. The tests check which keys in the main group switch the entry off, what the
 * error messages say when the folder or file is blocked, and that every written file passes
 * desktop-file-validate. Each XdgAutostartTest case gets a fresh temporary home, so the autostart
 * folder starts out absent and enable() has to create it.
 */
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "framework/login_item.hpp"
#include "support/temp_dir.hpp"

namespace quorvane_lib::framework {
namespace {

namespace fs = std::filesystem;

using quorvane_test::read_whole;

// Each expected value is the raw text the file holds. A space, a quote of either kind, a dollar, a
// backtick, a backslash, a newline or an empty argument wraps the argument in double quotes.
// Inside those quotes, a double quote, dollar, backtick or backslash gets an escaping backslash
// that is itself doubled: a double quote becomes \\" and a backslash becomes four. A real newline
// becomes the two characters \n. Percent is doubled whether or not the argument is quoted.
TEST(ExecArgument, QuotesByTheDesktopEntryRules) {
    struct Case {
        const char* name;
        std::string argument;
        std::string written;  // as it stands in the file
    } cases[] = {
        {"plain path", "/usr/bin/quorvane", "/usr/bin/quorvane"},
        {"option", "--autostart", "--autostart"},
        {"space", "/opt/My Apps/quorvane", R"("/opt/My Apps/quorvane")"},
        {"double quote", R"(/opt/a"b)", R"("/opt/a\\"b")"},
        {"dollar and backtick", "/opt/$x`y", R"("/opt/\\$x\\`y")"},
        {"backslash", R"(/opt/a\b)", R"("/opt/a\\\\b")"},
        {"single quote", "/opt/it's", R"("/opt/it's")"},
        {"percent is doubled, quoted or not", "/opt/100%", "/opt/100%%"},
        {"percent inside quotes", "/opt/100% x", R"("/opt/100%% x")"},
        {"newline", "/opt/a\nb", R"("/opt/a\nb")"},
        {"empty", "", R"("")"},
    };
    for (const auto& c : cases) EXPECT_EQ(exec_argument(c.argument), c.written) << c.name;
}

class XdgAutostartTest : public ::testing::Test {
protected:
    // The fields are the file's id, its Name, the program and its argument. The program path holds
    // a space, so the Exec line must quote the program while the argument stays bare.
    XdgAutostart::Entry entry{"com.quorvane", "Quorvane", "/opt/Quorvane 1/bin/quorvane", "--autostart"};
    quorvane_test::TempDir home;
    // Members are built in declaration order, so home exists before item takes a path under it.
    // Nothing creates config/autostart here, which is why the first is_enabled() reads false.
    XdgAutostart item{home / "config" / "autostart", entry};
};

TEST_F(XdgAutostartTest, OnOffAndOnWhenOn) {
    EXPECT_EQ(item.is_enabled(), Result<bool>(false));
    ASSERT_TRUE(item.enable());
    EXPECT_EQ(item.is_enabled(), Result<bool>(true));
    EXPECT_EQ(item.file(), home / "config" / "autostart" / "com.quorvane.desktop");
    // The exact text pins down both the order of the keys and the Exec quoting for a program with
    // a space.
    EXPECT_EQ(read_whole(item.file()),
              "[Desktop Entry]\nType=Application\nName=Quorvane\nExec=\"/opt/Quorvane 1/bin/quorvane\" --autostart\n"
              "Terminal=false\nX-GNOME-Autostart-enabled=true\n");

    // On when on writes the entry anew: an edited file is replaced whole, no temporary file stays.
    std::ofstream(item.file(), std::ios::trunc) << "[Desktop Entry]\nExec=/old/quorvane --autostart\n";
    // Enabling again over a hand-edited file puts the current Exec line back. The directory count
    // of one shows that no temporary file was left beside the entry.
    ASSERT_TRUE(item.enable());
    EXPECT_NE(read_whole(item.file()).find("/opt/Quorvane 1/bin/quorvane"), std::string::npos);
    EXPECT_EQ(std::distance(fs::directory_iterator(item.file().parent_path()), fs::directory_iterator()), 1);

    ASSERT_TRUE(item.disable());
    EXPECT_FALSE(fs::exists(item.file()));
    EXPECT_EQ(item.is_enabled(), Result<bool>(false));
    // Removing an entry that is already absent must still succeed, so disable() is idempotent.
    EXPECT_TRUE(item.disable()) << "removing an absent entry is no error";
}

// Only keys in the [Desktop Entry] group count. Hidden=true or X-GNOME-Autostart-enabled=false
// switches the entry off whatever the other key says. Blanks around = are accepted, a # line is
// ignored, and a file with neither key, even an empty file, counts as on.
TEST_F(XdgAutostartTest, AnEntrySwitchedOffInTheMainGroupCountsAsOff) {
    struct Case {
        const char* name;
        const char* text;
        bool enabled;
    } cases[] = {
        {"hidden", "[Desktop Entry]\nExec=x\nHidden=true\n", false},
        {"hidden with blanks", "[Desktop Entry]\nHidden = true\n", false},
        {"hidden false", "[Desktop Entry]\nHidden=false\n", true},
        {"hidden in another group", "[Desktop Entry]\nExec=x\n[Desktop Action a]\nHidden=true\n", true},
        {"comment", "[Desktop Entry]\n# Hidden=true\n", true},
        {"empty file", "", true},
        {"switched off by the desktop", "[Desktop Entry]\nExec=x\nX-GNOME-Autostart-enabled=false\n", false},
        {"switched on by the desktop", "[Desktop Entry]\nX-GNOME-Autostart-enabled=true\n", true},
        {"switched off in another group", "[Desktop Entry]\n[Desktop Action a]\nX-GNOME-Autostart-enabled=false\n",
         true},
        {"hidden and switched on", "[Desktop Entry]\nHidden=true\nX-GNOME-Autostart-enabled=true\n", false},
        {"shown and switched off", "[Desktop Entry]\nHidden=false\nX-GNOME-Autostart-enabled=false\n", false},
        {"neither key", "[Desktop Entry]\nExec=x\n", true},
    };
    // The folder is made once here, and each case only truncates and rewrites the file, because
    // is_enabled() never creates anything.
    fs::create_directories(item.file().parent_path());
    for (const auto& c : cases) {
        std::ofstream(item.file(), std::ios::trunc) << c.text;
        EXPECT_EQ(item.is_enabled(), Result<bool>(c.enabled)) << c.name;
    }
}

TEST_F(XdgAutostartTest, FailuresNameThePathAndTheSystemReason) {
    // A file where the folder should be: nothing can be made below it (root may write anywhere,
    // so a file is the one obstacle every user meets alike).
    home.write("config", "not a folder");
    // When the folder is missing, the entry reads as off rather than as an error, even when a
    // plain file stands in the folder's place.
    EXPECT_EQ(item.is_enabled(), Result<bool>(false));
    auto enabled = item.enable();
    ASSERT_FALSE(enabled);
    // The message takes the form "cannot create <folder>: <system reason>", where the reason is
    // the errno text (ENOTDIR here).
    EXPECT_EQ(enabled.error().message, "cannot create " + (home / "config" / "autostart").string() + ": Not a directory");
    // disable() succeeds here because there is no entry to remove.
    EXPECT_TRUE(item.disable());

    // A folder where the entry should be: it cannot be read, replaced or removed.
    XdgAutostart blocked(home / "other", entry);
    // A directory sitting at the entry's own path makes read, replace and remove each fail in
    // turn, and each failure names that path.
    fs::create_directories(blocked.file());
    EXPECT_EQ(blocked.is_enabled().error().message, "cannot read " + blocked.file().string() + ": Is a directory");
    EXPECT_EQ(blocked.enable().error().message, "cannot write " + blocked.file().string() + ": Is a directory");
    // Only the blocking directory remains in the folder, so the failed replace removed the
    // temporary file it had written.
    EXPECT_EQ(std::distance(fs::directory_iterator(home / "other"), fs::directory_iterator()), 1)
        << "the temporary file is removed";
    EXPECT_FALSE(blocked.disable());
}

TEST_F(XdgAutostartTest, TheWrittenEntryPassesTheDesktopFileValidator) {
    // The second program combines a space, double quotes, a dollar, backticks, a backslash and a
    // percent, so every quoting rule has to hold at once.
    for (std::string program : {"/usr/bin/quorvane", "/opt/My \"Apps\"/$quorvane`x`\\100%"}) {
        // Each program gets its own folder, named after the program's last four characters: "vane"
        // for the first and "100%" for the second.
        XdgAutostart odd(home / program.substr(program.size() - 4), {"com.quorvane", "Quorvane", program, "--autostart"});
        ASSERT_TRUE(odd.enable());
        // The path goes inside single quotes for the shell, and 2>&1 folds the validator's
        // warnings into the captured output.
        const std::string command = "desktop-file-validate '" + odd.file().string() + "' 2>&1";
        FILE* pipe = ::popen(command.c_str(), "r");
        ASSERT_NE(pipe, nullptr);
        std::string output;
        char buffer[512];
        while (std::fgets(buffer, sizeof buffer, pipe)) output += buffer;
        const int status = ::pclose(pipe);
        // A zero exit alone is not enough. The check below also requires empty output, so warnings
        // fail the test as well.
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << program << "\n" << output;
        EXPECT_EQ(output, "") << program;
    }
}

}  // namespace
}  // namespace quorvane_lib::framework
