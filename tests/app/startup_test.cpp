/*
 * Tests the launch-at-login commands and startup::sync_login_item against an XdgAutostart entry
 * written under a temporary home. The fixture registers the entry as the app's
 * framework::LoginItem and sends commands through a HeadlessDispatcher, whose replies are compared
 * as an ok flag plus JSON text. Warnings from sync_login_item are read back from the startup log
 * target.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "app/startup.hpp"
#include "framework/login_item.hpp"
#include "i18n/locale.hpp"
#include "support/headless_dispatcher.hpp"
#include "support/log_capture.hpp"
#include "support/temp_dir.hpp"

namespace quorvane_lib::app {
namespace {

namespace fs = std::filesystem;
constexpr std::string_view kTarget = "quorvane_lib::app::startup";

class LaunchAtLoginTest : public ::testing::Test {
protected:
    void SetUp() override {
        // English is set so that reply messages match, and the log is cleared so warnings() sees
        // only this test's lines.
        i18n::set_current(i18n::Locale::En);
        quorvane_test::log_capture().clear();
        // Registered before any command runs, so the commands and sync_login_item find this entry
        // in the app's state.
        h.app().manage<framework::LoginItem>(item);
    }

    framework::Reply call(const std::string& command, const std::string& args = "{}") { return h.call(command, args); }
    std::vector<std::string> warnings() {
        std::vector<std::string> out;
        for (const auto& line : quorvane_test::log_capture().lines(kTarget)) out.push_back(line.message);
        return out;
    }

    quorvane_test::TempDir home;
    // The entry's file lives in home/autostart and is named after its id, as the check for
    // com.quorvane.desktop shows.
    std::shared_ptr<framework::XdgAutostart> item = std::make_shared<framework::XdgAutostart>(
        home / "autostart", framework::XdgAutostart::Entry{"com.quorvane", "Quorvane", "/usr/bin/quorvane", "--autostart"});
    quorvane_test::HeadlessDispatcher h;
};

const framework::Reply kOn{true, R"({"launchAtLogin":true})"};
const framework::Reply kOff{true, R"({"launchAtLogin":false})"};

// Enabling and disabling repeat without error and reply with the state read back; a non-boolean
// "enabled" is refused.
TEST_F(LaunchAtLoginTest, SwitchingRepliesWithTheStateReadBack) {
    EXPECT_EQ(call("startup_state"), kOff);
    EXPECT_EQ(call("startup_set_launch_at_login", R"({"enabled":true})"), kOn);
    EXPECT_TRUE(fs::exists(home / "autostart" / "com.quorvane.desktop"));
    EXPECT_EQ(call("startup_set_launch_at_login", R"({"enabled":true})"), kOn) << "on when on";
    EXPECT_EQ(call("startup_state"), kOn);
    EXPECT_EQ(call("startup_set_launch_at_login", R"({"enabled":false})"), kOff);
    EXPECT_EQ(call("startup_set_launch_at_login", R"({"enabled":false})"), kOff) << "off when off";
    EXPECT_FALSE(call("startup_set_launch_at_login", R"({"enabled":"yes"})").ok);
}

// sync_login_item rewrites an enabled entry whose Exec path differs from the entry's program path,
// and leaves a missing or switched-off entry as it is.
TEST_F(LaunchAtLoginTest, StartUpRenewsAnEnabledItemAndNeverMakesOne) {
    // Not enabled: nothing is written.
    startup::sync_login_item(h.app());
    EXPECT_FALSE(fs::exists(item->file()));

    // Enabled with an outdated program path: written anew.
    ASSERT_TRUE(item->enable());
    std::ofstream(item->file(), std::ios::trunc) << "[Desktop Entry]\nType=Application\nName=Quorvane\nExec=/old/quorvane --autostart\n";
    startup::sync_login_item(h.app());
    const std::string text = quorvane_test::read_whole(item->file());
    EXPECT_NE(text.find("Exec=/usr/bin/quorvane --autostart"), std::string::npos) << text;

    // Removed behind the program's back, or switched off by the desktop: stays so.
    fs::remove(item->file());
    EXPECT_EQ(call("startup_state"), kOff);
    startup::sync_login_item(h.app());
    EXPECT_FALSE(fs::exists(item->file()));
    // Both Hidden=true and X-GNOME-Autostart-enabled=false read as off, and sync leaves the file
    // byte for byte unchanged.
    for (const std::string off : {"[Desktop Entry]\nHidden=true\n",
                                  "[Desktop Entry]\nExec=/usr/bin/quorvane --autostart\nX-GNOME-Autostart-enabled=false\n"}) {
        std::ofstream(item->file(), std::ios::trunc) << off;
        EXPECT_EQ(call("startup_state"), kOff) << off;
        startup::sync_login_item(h.app());
        EXPECT_EQ(quorvane_test::read_whole(item->file()), off) << "the user's switch stays off";
    }
    EXPECT_TRUE(warnings().empty());
}

TEST_F(LaunchAtLoginTest, AnUnwritableFolderGivesTheLoginItemMessage) {
    // A plain file where the folder should be makes creating the folder fail; the reply carries
    // the system's reason after the folder path.
    home.write("autostart", "a file, not a folder");
    const std::string folder = (home / "autostart").string();
    EXPECT_EQ(call("startup_set_launch_at_login", R"({"enabled":true})"),
              (framework::Reply{false, R"({"code":"platform","message":"Couldn't change the login item: cannot create )" +
                                           folder + R"(: Not a directory"})"}));
}

// A directory at the entry's path makes reading fail. startup_state replies with the error, while
// sync_login_item only logs the same reason after the Chinese prefix.
TEST_F(LaunchAtLoginTest, ReadFailuresAreRepliedAndLoggedAtStartUp) {
    fs::create_directories(item->file());
    const std::string reason = "cannot read " + item->file().string() + ": Is a directory";
    EXPECT_EQ(call("startup_state"),
              (framework::Reply{false, R"({"code":"platform","message":"Couldn't change the login item: )" + reason + "\"}"}));
    startup::sync_login_item(h.app());
    EXPECT_EQ(warnings(), std::vector<std::string>{"读取登录启动项失败：" + reason});
}

}  // namespace
}  // namespace quorvane_lib::app
