// One program per data folder on a drive whose files all show the owner the mount gives them (an
// exFAT, FAT or NTFS drive, or a share, mounted by root for everybody): the real program, run as
// another user whose data folder is there, comes up, and that user's later starts reach it.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <iostream>
#include <list>
#include <string>
#include <thread>
#include <vector>

#include "support/exfat_mount.hpp"
#include "support/foreign_socket.hpp"
#include "support/harnesses.hpp"
#include "support/temp_dir.hpp"

namespace {

namespace fs = std::filesystem;
using quorvane_test::Harnesses;
using quorvane_test::kNobody;

#if defined(QUORVANE_E2E_HARNESS)

// Whether `user` may run `program` where it was built (a checkout in a folder of root's alone
// cannot be).
bool runs_as(uid_t user, const char* program) {
    const pid_t child = fork();
    if (child == 0) {
        if (setgroups(0, nullptr) != 0 || setresgid(user, user, user) != 0 || setresuid(user, user, user) != 0) _exit(2);
        _exit(access(program, X_OK) == 0 ? 0 : 1);
    }
    int status = 0;
    return child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The harness's arguments for the data folder `data`, then `more`.
std::vector<std::string> on(const fs::path& data, std::vector<std::string> more = {}) {
    std::vector<std::string> args{QUORVANE_E2E_HARNESS, "--data", data.string()};
    args.insert(args.end(), more.begin(), more.end());
    return args;
}

// Whether the main window of the program whose windows `ready` names is open (a page call from a
// window that does not exist is refused).
bool main_window_open(const nlohmann::json& ready) {
    auto boot = quorvane_test::page_call(ready["main"].get<int>(), "app_boot");
    return boot && (*boot)["ok"] == true;
}

class InstanceOnADrive : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!quorvane_test::can_be_another_user()) GTEST_SKIP() << "only root can run a program as another user";
        if (!runs_as(kNobody, QUORVANE_E2E_HARNESS))
            GTEST_SKIP() << "uid " << kNobody << " cannot run " << QUORVANE_E2E_HARNESS << " where it was built";
        if (!drive.ready()) GTEST_SKIP() << drive.why_not();
    }

    quorvane_test::ExfatMount drive{"umask=000"};
    // Every start of a test, kept until its end (ending one ends every harness of this process).
    std::list<Harnesses> starts;
};

TEST_F(InstanceOnADrive, AUserWhoseDataFolderIsThereRunsOneProgramThatLaterStartsReach) {
    const fs::path data = drive.path() / "data";
    fs::create_directory(data);
    ASSERT_EQ(fs::status(data).permissions(), fs::perms::all) << "the drive is not mounted for everybody";

    // Started by the login item: no main window, so a later start shows whether it arrived.
    auto ready = starts.emplace_back(on(data, {"--autostart"}), kNobody).next_ready();
    ASSERT_TRUE(ready) << "the program did not come up as uid " << kNobody << " on a drive whose files show as root's";
    ASSERT_FALSE(main_window_open(*ready));
    auto& later = starts.emplace_back(on(data), kNobody);
    EXPECT_FALSE(later.next_ready()) << "a second program came up on the same data folder";
    EXPECT_EQ(later.exit_status(later.first(), std::chrono::seconds(30)), 0);
    EXPECT_TRUE(main_window_open(*ready)) << "the running program did not hear of the later start";
    for (const auto& entry : fs::directory_iterator(data / "share/com.quorvane/.instance")) {
        EXPECT_FALSE(entry.is_socket()) << entry.path() << ": a socket in a folder everybody may enter";
    }

    // Killed, it leaves the name free: the next start comes up.
    kill((*ready)["pid"].get<pid_t>(), SIGKILL);
    EXPECT_TRUE(starts.emplace_back(on(data), kNobody).next_ready()) << "a killed program kept the data folder";
}

TEST_F(InstanceOnADrive, OfTwoStartsAtOnceExactlyOneComesUp) {
    const fs::path data = drive.path() / "data";
    fs::create_directory(data);
    auto& one = starts.emplace_back(on(data), kNobody);
    auto& other = starts.emplace_back(on(data), kNobody);
    std::optional<nlohmann::json> other_ready;
    std::thread reading([&] { other_ready = other.next_ready(); });
    const auto one_ready = one.next_ready();
    reading.join();
    EXPECT_NE(one_ready.has_value(), other_ready.has_value()) << "not exactly one program came up";
    auto& handed = one_ready ? other : one;
    EXPECT_EQ(handed.exit_status(handed.first(), std::chrono::seconds(30)), 0) << "the other start was not handed over";
}

TEST_F(InstanceOnADrive, WhereTheUserCannotWriteOrFilesRecordTheirOwnerAnotherUsersFolderIsRefused) {
    // A drive mounted with modes that let only root write: a data folder a start under sudo made there.
    quorvane_test::ExfatMount read_only_for_others("umask=022");
    // On a file system that records owners: the user's data folder, whose single-instance folder a
    // start under sudo made, private to root as the program makes it.
    quorvane_test::TempDir local;
    fs::permissions(local.path(), fs::perms(0755));
    const auto users_folders = [](const fs::path& data) {
        for (const auto& folder : {data, data / "share", data / "share/com.quorvane"}) {
            if (chown(folder.c_str(), kNobody, kNobody) != 0) ADD_FAILURE() << "chown " << folder;
        }
        fs::permissions(data / "share/com.quorvane/.instance", fs::perms::owner_all);
    };
    struct Case {
        const char* name;
        fs::path data;
        std::function<void(const fs::path&)> made;
        const char* says;
    } cases[] = {
        {"a drive this user cannot write", read_only_for_others.path() / "data", [](const fs::path&) {},
         "cannot be written by this user (uid 65534); its file system records no owners and shows every file as uid "
         "0's"},
        {"a file system that records owners", local / "data", users_folders,
         "belongs to another user (uid 0), not to this one"},
    };
    for (const auto& c : cases) {
        if (c.data.parent_path() == read_only_for_others.path() && !read_only_for_others.ready()) {
            std::cout << "skipped " << c.name << ": " << read_only_for_others.why_not() << "\n";
            continue;
        }
        fs::create_directories(c.data / "share/com.quorvane/.instance");
        c.made(c.data);
        testing::internal::CaptureStderr();
        auto& start = starts.emplace_back(on(c.data), kNobody);
        const bool came_up = start.next_ready().has_value();
        const auto status = start.exit_status(start.first(), std::chrono::seconds(30));
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_FALSE(came_up) << c.name;
        EXPECT_NE(status, 0) << c.name;
        EXPECT_NE(err.find((c.data / "share/com.quorvane/.instance").string() + " " + c.says), std::string::npos)
            << c.name << ": " << err;
    }
}

#else

TEST(InstanceOnADrive, NeedsTheEndToEndHarness) {
    GTEST_SKIP() << "the end-to-end harness is not part of this build";
}

#endif

}  // namespace
