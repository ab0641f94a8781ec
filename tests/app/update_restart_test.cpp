// The self-update end to end, through the program's own start-up: the end-to-end harness runs from
// a temporary installation, finds its next release on a loopback feed, installs it, and restarts
// through the start-up's Restart; the restarted program must answer "app_boot" with the new version,
// and a new program that does not come up must leave the previous one in place and running.

#include <gtest/gtest.h>
#include <httplib.h>
#include <fcntl.h>
#include <signal.h>
#include <sodium.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "config/identity.hpp"
#include "framework/updater/install.hpp"
#include "support/exfat_mount.hpp"
#include "support/harnesses.hpp"
#include "support/release_feed.hpp"
#include "support/temp_dir.hpp"
#include "support/update_package.hpp"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using quorvane_test::Harnesses;
using quorvane_test::page_call;
using quorvane_test::read_whole;
using quorvane_test::TarEntry;

#if defined(QUORVANE_E2E_HARNESS) && defined(QUORVANE_E2E_HARNESS_NEXT)

// A harness build without its debug information: the program the installation and the package
// carry (the same code, a fraction of the bytes).
std::string stripped(const fs::path& program, const fs::path& into) {
    quorvane_test::run_or_throw("strip -o '" + into.string() + "' '" + program.string() + "'");
    return read_whole(into);
}

std::string base64(const std::string& bytes) {
    std::string out(sodium_base64_encoded_len(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()),
                      bytes.size(), sodium_base64_VARIANT_ORIGINAL);
    out.resize(std::strlen(out.c_str()));
    return out;
}

// Quits the harness program whose main window is `port` from its tray, as a user would; whether it took it.
bool quit_from_tray(int port) {
    httplib::Client client("127.0.0.1", port);
    auto quit = client.Post("/__harness/tray?item=quit", "", "application/json");
    return quit && quit->status == 200;
}

// An installation of Quorvane's own: the program, its desktop entry and an icon.
std::vector<TarEntry> installation(const std::string& program) {
    return {{TarEntry::Type::Folder, "bin", "", 0755},
            {TarEntry::Type::File, "bin/quorvane", program, 0755},
            {TarEntry::Type::Folder, "share", "", 0755},
            {TarEntry::Type::Folder, "share/applications", "", 0755},
            {TarEntry::Type::File, "share/applications/com.quorvane.desktop",
             "[Desktop Entry]\nName=Quorvane\n", 0644},
            {TarEntry::Type::Folder, "share/icons", "", 0755},
            {TarEntry::Type::File, "share/icons/quorvane.svg", "<svg/>", 0644}};
}

// A running installation of this build in a temporary folder, and a loopback feed that offers
// the next version with whatever program a test puts in its package.
class UpdateRestart : public ::testing::Test {
  protected:
    UpdateRestart() : UpdateRestart(fs::path()) {}
    // The installation in `drive` (a mounted file system) rather than in the test's folder.
    explicit UpdateRestart(const fs::path& drive) : place((drive.empty() ? dir.path() : drive) / "opt") {
        fs::create_directories(place);
        old_program = stripped(QUORVANE_E2E_HARNESS, dir / "old");
        for (const auto& entry : installation(old_program)) {
            const fs::path path = installed / entry.name;
            if (entry.type == TarEntry::Type::Folder) {
                fs::create_directories(path);
            } else {
                std::ofstream(path, std::ios::binary) << entry.contents;
            }
            fs::permissions(path, static_cast<fs::perms>(entry.mode));
        }
    }

    void publish(const std::string& program) {
        const fs::path package = dir / "release.tar.gz";
        quorvane_test::write_tar_gz(package, installation(program));
        feed.offer(next_version, package, key.sign(package, "timestamp:1 version:" + next_version));
    }

    // A new program says that it runs after `settle_ms` of its main loop turning.
    std::vector<std::string> program_args(int settle_ms = 500, const std::string& data = "data") const {
        return {(installed / "bin/quorvane").string(), "--data", (dir / data).string(), "--update-endpoint",
                feed.endpoint(), "--update-pubkey", base64(key.public_text()), "--update-settle-ms",
                std::to_string(settle_ms)};
    }

    // Installs the next version with a long settle time and, once the new program runs, does
    // `meanwhile` and then kills it before it has settled: what a version that comes up and fails
    // a moment later does. The old program's reply to the install.
    std::optional<nlohmann::json> install_and_end_the_new_program_while_it_settles(
        Harnesses& harnesses, int port, const std::function<void()>& meanwhile) {
        std::optional<nlohmann::json> install;
        std::thread installing([&install, port] { install = page_call(port, "update_install"); });
        auto successor = harnesses.next_ready();
        if (successor) {
            meanwhile();
            kill((*successor)["pid"].get<pid_t>(), SIGKILL);
        } else {
            ADD_FAILURE() << "the new program did not come up";
        }
        installing.join();
        return install;
    }

    // The main window's port of the installed program once it is up, after a check that found
    // the next version.
    int start_and_check(Harnesses& harnesses) {
        auto first = harnesses.next_ready();
        if (!first) throw std::runtime_error("the installed program did not come up");
        const int port = (*first)["main"].get<int>();
        auto checked = page_call(port, "update_check");
        if (!checked || (*checked)["ok"] != true) throw std::runtime_error("the check failed");
        EXPECT_EQ(nlohmann::json::parse((*checked)["json"].get<std::string>()),
                  nlohmann::json({{"version", next_version},
                                  {"currentVersion", quorvane_lib::config::kVersion},
                                  {"notes", "Faster scans."}}));
        return port;
    }

    // Starts the installed program, which installs `new_program` (published) and hands over to it;
    // the restarted program's ready line once the old one has ended and the new version is in place.
    std::optional<nlohmann::json> update_and_restart(Harnesses& harnesses, const std::string& new_program) {
        const int first_main = start_and_check(harnesses);
        // The program ends while this call is open, so it may never be answered; an answer can
        // only be a failure worth showing.
        auto install = page_call(first_main, "update_install");
        EXPECT_TRUE(!install || (*install)["ok"] == true) << install->dump();
        auto restarted = harnesses.next_ready();
        if (!restarted) {
            ADD_FAILURE() << "no program came up after the update";
            return std::nullopt;
        }
        EXPECT_NE((*restarted)["pid"].get<pid_t>(), harnesses.first());
        EXPECT_EQ(harnesses.exit_status(harnesses.first(), std::chrono::seconds(30)), 0)
            << "the old program did not end after handing over";
        EXPECT_EQ(booted_version((*restarted)["main"].get<int>()), next_version);
        EXPECT_TRUE(read_whole(installed / "bin/quorvane") == new_program) << "the new version is not in place";
        return restarted;
    }

    std::string booted_version(int port) {
        auto boot = page_call(port, "app_boot");
        if (!boot || (*boot)["ok"] != true) return "no answer";
        return nlohmann::json::parse((*boot)["json"].get<std::string>())["version"];
    }

    std::vector<std::string> beside() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(place)) names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    std::string log_text() const {
        std::string text;
        std::error_code error;
        for (fs::recursive_directory_iterator it(dir / "data/state", error), end; !error && it != end; it.increment(error))
            if (it->is_regular_file()) text += read_whole(it->path());
        return text;
    }

    const std::string next_version = QUORVANE_E2E_NEXT_VERSION;
    quorvane_test::TempDir dir;
    const fs::path place;
    const fs::path installed = place / "quorvane";
    std::string old_program;
    const quorvane_test::SigningKey key{dir.path(), "release"};
    quorvane_test::ReleaseFeed feed;
};

TEST_F(UpdateRestart, AGoodPackageReplacesTheInstallationAndTheRestartedProgramAnswersWithTheNewVersion) {
    const std::string new_program = stripped(QUORVANE_E2E_HARNESS_NEXT, dir / "next");
    ASSERT_NE(new_program, old_program);
    publish(new_program);

    Harnesses harnesses(program_args());
    ASSERT_TRUE(update_and_restart(harnesses, new_program));
    // Nothing is left beside the installation: no staging folder, no old copy, no package.
    EXPECT_EQ(beside(), std::vector<std::string>{"quorvane"});
}

TEST_F(UpdateRestart, AProgramThatCannotStartIsReplacedByThePreviousVersionWhichGoesOnRunning) {
    struct Case {
        const char* name;
        std::string program;
    } cases[] = {
        // A release built against a newer C library fails the same way: the loader gives up.
        {"exits at once", "#!/bin/sh\nexit 127\n"},
        {"is not a program for this machine", std::string("\x7f" "ELF\x02\x01\x01", 7) + std::string(200, '\0')},
    };
    for (const auto& c : cases) {
        publish(c.program);
        Harnesses harnesses(program_args());
        const int port = start_and_check(harnesses);
        auto install = page_call(port, "update_install");
        ASSERT_TRUE(install) << c.name << ": the old program did not answer";
        EXPECT_EQ((*install)["ok"], false) << c.name;
        EXPECT_NE((*install)["json"].get<std::string>().find(
                      "The update to version " + next_version + " didn't start, so version " +
                      std::string(quorvane_lib::config::kVersion) + " was kept."),
                  std::string::npos)
            << c.name << ": " << install->dump();

        // The same process still runs the previous version, from the installation put back.
        EXPECT_EQ(booted_version(port), quorvane_lib::config::kVersion) << c.name;
        EXPECT_EQ(read_whole(installed / "bin/quorvane"), old_program) << c.name;
        EXPECT_EQ(beside(), std::vector<std::string>{"quorvane"}) << c.name;
        EXPECT_NE(log_text().find("更新到 " + next_version + " 版本失败，已保留 " +
                                  std::string(quorvane_lib::config::kVersion) + " 版本："),
                  std::string::npos)
            << c.name;
        // It holds the single-instance name again: a second start hands over to it and ends
        // without coming up.
        Harnesses second(program_args());
        EXPECT_FALSE(second.next_ready()) << c.name << ": a second program came up beside the running one";
        EXPECT_TRUE(second.exit_status(second.first(), std::chrono::seconds(30))) << c.name;
    }
}

TEST_F(UpdateRestart, ANewProgramThatEndsSoonAfterComingUpIsRolledBackAndNoOtherStartTakesItsPlace) {
    publish(stripped(QUORVANE_E2E_HARNESS_NEXT, dir / "next"));
    const auto args = program_args(30'000);
    Harnesses harnesses(args);
    const int port = start_and_check(harnesses);
    std::optional<Harnesses> same_catalogue;
    std::optional<Harnesses> other_catalogue;
    auto install = install_and_end_the_new_program_while_it_settles(harnesses, port, [&] {
        // A plain start on the same catalogue during the hand-over hands its arguments over
        // and ends; one on another catalogue comes up, and neither clears the previous version.
        same_catalogue.emplace(args);
        EXPECT_FALSE(same_catalogue->next_ready()) << "a second program came up on the same catalogue";
        EXPECT_TRUE(same_catalogue->exit_status(same_catalogue->first(), std::chrono::seconds(30)));
        other_catalogue.emplace(program_args(30'000, "other"));
        EXPECT_TRUE(other_catalogue->next_ready()) << "a program on another catalogue did not come up";
        const auto places = beside();
        EXPECT_NE(std::find(places.begin(), places.end(), ".quorvane.update"), places.end())
            << "the previous version was removed while the update was under way";
    });
    ASSERT_TRUE(install) << "the old program did not answer";
    EXPECT_EQ((*install)["ok"], false);
    EXPECT_NE((*install)["json"].get<std::string>().find("The update to version " + next_version +
                                                         " didn't start, so version " +
                                                         std::string(quorvane_lib::config::kVersion) + " was kept."),
              std::string::npos)
        << install->dump();
    EXPECT_EQ(booted_version(port), quorvane_lib::config::kVersion);
    EXPECT_TRUE(read_whole(installed / "bin/quorvane") == old_program) << "the previous version is not back";
    EXPECT_EQ(beside(), std::vector<std::string>{"quorvane"});
    // The old program holds the name again: a start hands over to it.
    Harnesses again(args);
    EXPECT_FALSE(again.next_ready()) << "a second program came up beside the running one";
    EXPECT_TRUE(again.exit_status(again.first(), std::chrono::seconds(30)));
}

TEST_F(UpdateRestart, ANewProgramQuitWhileItSettlesIsKeptAndNothingSaysItDidNotStart) {
    const std::string new_program = stripped(QUORVANE_E2E_HARNESS_NEXT, dir / "next");
    publish(new_program);
    Harnesses harnesses(program_args(30'000));
    const int port = start_and_check(harnesses);
    std::optional<nlohmann::json> install;
    std::thread installing([&install, port] { install = page_call(port, "update_install"); });
    auto successor = harnesses.next_ready();
    if (successor) {
        // A user who quits the new version from its tray in its first seconds, long before it
        // would have said that it runs by itself.
        std::this_thread::sleep_for(std::chrono::seconds(1));
        EXPECT_TRUE(quit_from_tray((*successor)["main"].get<int>())) << "the new program's tray did not take the quit";
    } else {
        ADD_FAILURE() << "the new program did not come up";
    }
    installing.join();
    ASSERT_TRUE(successor);
    // The old program ends as after any update; the new one, handed to this process once the
    // old one is gone, ends with its quit's status.
    EXPECT_EQ(harnesses.exit_status(harnesses.first(), std::chrono::seconds(30)), 0) << "the old program did not end";
    EXPECT_EQ(harnesses.exit_status((*successor)["pid"].get<pid_t>(), std::chrono::seconds(30)), 0)
        << "the new program did not end cleanly";
    // The program ends while this call is open, so it may never be answered; an answer can only
    // be a failure worth showing.
    EXPECT_TRUE(!install || (*install)["ok"] == true) << install->dump();

    EXPECT_TRUE(read_whole(installed / "bin/quorvane") == new_program) << "the update was rolled back";
    EXPECT_EQ(beside(), std::vector<std::string>{"quorvane"}) << "the previous version was not removed";
    EXPECT_EQ(log_text().find("版本失败"), std::string::npos) << log_text();
    // The next start is the new version.
    Harnesses again(program_args());
    auto ready = again.next_ready();
    ASSERT_TRUE(ready) << "the installation does not start";
    EXPECT_EQ(booted_version((*ready)["main"].get<int>()), next_version);
}

TEST_F(UpdateRestart, AProgramQuitWhileItDownloadsStartsNoNewOneAndKeepsThePreviousVersion) {
    publish(stripped(QUORVANE_E2E_HARNESS_NEXT, dir / "next"));
    // The download waits after its first piece until the quit has been taken, and then ends while
    // the program is ending: the restart that would follow it comes too late.
    feed.held = true;
    Harnesses harnesses(program_args());
    const int port = start_and_check(harnesses);
    std::thread installing([port] { (void)page_call(port, "update_install"); });
    const auto limit = Clock::now() + std::chrono::seconds(60);
    const fs::path package = place / ".quorvane.update-package";
    while (!fs::exists(package) && Clock::now() < limit) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_TRUE(quit_from_tray(port)) << "the tray did not take the quit";
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    feed.held = false;
    EXPECT_EQ(harnesses.exit_status(harnesses.first(), std::chrono::seconds(60)), 0) << "the program did not end";
    installing.join();
    EXPECT_FALSE(harnesses.next_ready()) << "a new program came up after the quit";
    EXPECT_TRUE(read_whole(installed / "bin/quorvane") == old_program) << "the previous version is not in place";
    EXPECT_EQ(beside(), std::vector<std::string>{"quorvane"});
    // The log says why the update was not kept.
    EXPECT_NE(log_text().find("已保留 " + std::string(quorvane_lib::config::kVersion) +
                              " 版本：the program was quit before the new version was started"),
              std::string::npos)
        << log_text();
}

TEST_F(UpdateRestart, APreviousVersionThatCannotBePutBackIsNotReportedAsKept) {
    publish(stripped(QUORVANE_E2E_HARNESS_NEXT, dir / "next"));
    Harnesses harnesses(program_args(30'000));
    const int port = start_and_check(harnesses);
    // Something other than an update removes the waiting previous version (a full disk's
    // clean-up, a user), and then the new program fails.
    auto install = install_and_end_the_new_program_while_it_settles(
        harnesses, port, [this] { quorvane_lib::framework::updater::remove_version(place / ".quorvane.update"); });
    ASSERT_TRUE(install) << "the old program did not answer";
    EXPECT_EQ((*install)["ok"], false);
    const std::string told = (*install)["json"].get<std::string>();
    EXPECT_EQ(told.find("was kept"), std::string::npos) << told;
    EXPECT_NE(told.find("version " + next_version + " is installed"), std::string::npos) << told;
    EXPECT_TRUE(read_whole(installed / "bin/quorvane") != old_program) << "the new version is not installed";
}

TEST_F(UpdateRestart, KillingTheOldProgramWhileTheNewOneSettlesLeavesTheNewOneAsTheOnlyProgram) {
    publish(stripped(QUORVANE_E2E_HARNESS_NEXT, dir / "next"));
    const auto args = program_args(30'000);
    Harnesses harnesses(args);
    const int port = start_and_check(harnesses);
    std::thread installing([port] { (void)page_call(port, "update_install"); });
    auto successor = harnesses.next_ready();
    kill(harnesses.first(), SIGKILL);
    installing.join();
    ASSERT_TRUE(successor) << "the new program did not come up";
    EXPECT_EQ(booted_version((*successor)["main"].get<int>()), next_version);
    // It holds the name it was passed: a start on the same catalogue hands over to it.
    Harnesses again(args);
    EXPECT_FALSE(again.next_ready()) << "a second program came up beside the new one";
    EXPECT_TRUE(again.exit_status(again.first(), std::chrono::seconds(30)));
    EXPECT_EQ(booted_version((*successor)["main"].get<int>()), next_version);
}

TEST_F(UpdateRestart, AStartThatInheritedTheHandOverVariablesIsAnOrdinaryStart) {
    // A program started by an update passes its environment to what it starts (a viewer a file is
    // opened with), and that one to a later start of Quorvane, in which the numbers name some
    // socket of its own.
    int ends[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends), 0);
    const int unrelated = fcntl(ends[1], F_DUPFD, 0);  // inherited, as a leaked descriptor is
    ::close(ends[1]);
    setenv("QUORVANE_UPDATE_HANDOVER_FD", std::to_string(unrelated).c_str(), 1);
    setenv("QUORVANE_INSTANCE_FDS", "0,1", 1);
    std::optional<Harnesses> harnesses;
    harnesses.emplace(program_args(100));
    unsetenv("QUORVANE_UPDATE_HANDOVER_FD");
    unsetenv("QUORVANE_INSTANCE_FDS");
    ::close(unrelated);
    ASSERT_TRUE(harnesses->next_ready()) << "the start did not come up";
    // Well past its settle time, and until it has ended: nothing was written to that socket.
    std::this_thread::sleep_for(std::chrono::seconds(1));
    harnesses.reset();
    char said = 0;
    EXPECT_LE(::recv(ends[0], &said, 1, MSG_DONTWAIT), 0) << "the start wrote to a socket that was not its hand-over";
    ::close(ends[0]);
}

TEST_F(UpdateRestart, KillingTheOldProgramBeforeTheNewOneConfirmsLeavesAnInstallationThatStarts) {
    publish(stripped(QUORVANE_E2E_HARNESS_NEXT, dir / "next"));
    const auto inode = [this] {
        struct stat info {};
        return stat((installed / "bin/quorvane").c_str(), &info) == 0 ? info.st_ino : 0;
    };
    {
        Harnesses harnesses(program_args());
        const int port = start_and_check(harnesses);
        const auto before = inode();
        std::thread install([port] { (void)page_call(port, "update_install"); });
        // The moment the new version is in place, before its program can have come up.
        const auto limit = Clock::now() + std::chrono::seconds(60);
        while (inode() == before && Clock::now() < limit) std::this_thread::sleep_for(std::chrono::microseconds(200));
        kill(harnesses.first(), SIGKILL);
        install.join();
        ASSERT_NE(inode(), before) << "the new version was never put in place";
    }
    // Everything of that run has ended. A plain start comes up from what is in place and clears
    // the previous version that was left waiting.
    Harnesses again(program_args());
    auto ready = again.next_ready();
    ASSERT_TRUE(ready) << "the installation does not start";
    EXPECT_EQ(booted_version((*ready)["main"].get<int>()), next_version);
    EXPECT_EQ(beside(), std::vector<std::string>{"quorvane"});
}

// The installation on an exFAT drive. Its FUSE driver does not remove a file in use but keeps it
// under a new name (.fuse_hidden…) in the same folder until its last user closes it, as the old
// program is while it hands over to the new one and removes the previous version.
struct ExfatDrive {
    quorvane_test::ExfatMount drive;
};
class UpdateRestartOnAFuseDrive : private ExfatDrive, public UpdateRestart {
  protected:
    UpdateRestartOnAFuseDrive() : UpdateRestart(drive.ready() ? drive.path() : fs::path()) {}
    void SetUp() override {
        if (!drive.ready()) GTEST_SKIP() << drive.why_not();
    }
};

TEST_F(UpdateRestartOnAFuseDrive, TheOldProgramEndsAfterTheUpdateAndTheNextStartClearsWhatItLeft) {
    const std::string new_program = stripped(QUORVANE_E2E_HARNESS_NEXT, dir / "next");
    publish(new_program);
    Harnesses harnesses(program_args());
    auto restarted = update_and_restart(harnesses, new_program);
    ASSERT_TRUE(restarted);

    // The new program quits; the next start is the new version and clears what the update left.
    ASSERT_TRUE(quit_from_tray((*restarted)["main"].get<int>())) << "the new program's tray did not take the quit";
    EXPECT_EQ(harnesses.exit_status((*restarted)["pid"].get<pid_t>(), std::chrono::seconds(30)), 0);
    Harnesses again(program_args());
    auto ready = again.next_ready();
    ASSERT_TRUE(ready) << "the installation does not start";
    EXPECT_EQ(booted_version((*ready)["main"].get<int>()), next_version);
    EXPECT_EQ(beside(), std::vector<std::string>{"quorvane"});
}

#else

TEST(UpdateRestart, NeedsTheEndToEndHarness) {
    GTEST_SKIP() << "the end-to-end harness is not part of this build";
}

#endif

}  // namespace
