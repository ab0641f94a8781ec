/*
 * Checks how a gzip tar package replaces an installation in a temporary folder, using the install
 * functions from install.hpp. The fixture writes version 1.0.0 into <dir>/app, writes each package
 * as package.tar.gz beside it and removes it again, so others() shows only what an install left
 * next to the installation. Tests read share/icons/version.txt and bin/quorvane to tell which
 * version is in place. Some tests fork children to kill an install part-way, to act as an ordinary
 * user, or to put a time limit on a removal. The last test runs on an exFAT FUSE mount and skips
 * when none can be made.
 */
#include "framework/updater/install.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <set>

#include "support/eventually.hpp"
#include "support/exfat_mount.hpp"
#include "support/temp_dir.hpp"
#include "support/update_package.hpp"

namespace {

namespace fs = std::filesystem;
using namespace quorvane_lib::framework::updater;
using quorvane_test::installation_entries;
using quorvane_test::read_whole;
using quorvane_test::TarEntry;
using quorvane_test::TempDir;

// An installed version 1.0.0 in <dir>/app, and packages written beside it.
class InstallArchive : public ::testing::Test {
protected:
    // The version file's text is how every test tells the versions apart; the program gets mode
    // 0755 so the old version counts as executable, like the packaged one must.
    InstallArchive() {
        fs::create_directories(installation / "bin");
        fs::create_directories(installation / "share");
        dir.write("app/bin/quorvane", "old program");
        dir.write("app/share/icons/version.txt", "1.0.0");
        fs::permissions(installation / "bin/quorvane", fs::perms(0755));
    }

    // The descriptor is closed and the package removed whatever the result, so others() later
    // lists only what install_archive itself left beside the installation.
    tl::expected<Installed, std::string> install(const std::vector<TarEntry>& entries) {
        const auto package = dir.path() / "package.tar.gz";
        quorvane_test::write_tar_gz(package, entries);
        int fd = open(package.c_str(), O_RDONLY | O_CLOEXEC);
        auto result = install_archive(fd, installation, "bin/quorvane");
        close(fd);
        fs::remove(package);
        return result;
    }

    // What is in the test folder besides the installation (a left-over staging folder shows here).
    std::vector<std::string> others() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(dir.path())) {
            if (entry.path() != installation) names.push_back(entry.path().filename().string());
        }
        return names;
    }

    TempDir dir;
    fs::path installation = dir.path() / "app";
};

TEST_F(InstallArchive, SwapsInTheNewVersionAndKeepsTheOldUntilItIsDiscarded) {
    auto entries = installation_entries("1.1.0");
    // The target is relative to share/icons, so it stays inside the installation and reading
    // through the link gives the new version text.
    entries.push_back({TarEntry::Type::Symlink, "share/icons/current", "version.txt", 0777});
    auto installed = install(entries);
    ASSERT_TRUE(installed) << installed.error();
    EXPECT_EQ(read_whole(installation / "share/icons/version.txt"), "1.1.0");
    EXPECT_EQ(read_whole(installation / "share/icons/current"), "1.1.0");
    // Only the owner's execute bit is compared, so a mode narrowed in other bits still passes.
    EXPECT_EQ(fs::status(installation / "bin/quorvane").permissions() & fs::perms::owner_exec, fs::perms::owner_exec);
    EXPECT_EQ(installed->previous, dir.path() / ".app.update");
    EXPECT_EQ(read_whole(installed->previous / "bin/quorvane"), "old program");
    // Before discard_previous the old version waits in .app.update beside the installation, and
    // that is the only thing there.
    EXPECT_EQ(others(), std::vector<std::string>{".app.update"});
    discard_previous(*installed);
    EXPECT_TRUE(others().empty());
}

TEST_F(InstallArchive, RollingBackPutsThePreviousVersionBackAndRemovesTheFailedOne) {
    auto installed = install(installation_entries("1.1.0"));
    ASSERT_TRUE(installed) << installed.error();
    // Rolling back must also remove the failed new version, so nothing is left beside the
    // installation afterwards.
    ASSERT_TRUE(roll_back(*installed));
    EXPECT_EQ(read_whole(installation / "share/icons/version.txt"), "1.0.0");
    EXPECT_EQ(read_whole(installation / "bin/quorvane"), "old program");
    EXPECT_TRUE(others().empty());
}

TEST_F(InstallArchive, UnpackedEntriesLoseSpecialBitsAndWritesByOthers) {
    auto entries = installation_entries("1.1.0");
    // Index 1 is taken here to be the program entry; its mode must end up as 0755 (see the check
    // after the loop).
    entries[1].mode = 06777;  // the program: set-user-id, set-group-id, writable by all
    struct Case {
        const char* name;
        TarEntry entry;
        // The expected mode drops set-user-id, set-group-id, sticky and any write bit for group or
        // others, and keeps the rest: 0664 becomes 0644, 06755 and 01777 become 0755, while 0600
        // and 0555 stay.
        int mode;
    } cases[] = {
        {"file writable by all", {TarEntry::Type::File, "share/all", "x", 0777}, 0755},
        {"sticky folder writable by all", {TarEntry::Type::Folder, "share/tmp", "", 01777}, 0755},
        {"set-user-id program", {TarEntry::Type::File, "share/suid", "x", 06755}, 0755},
        {"group-writable file", {TarEntry::Type::File, "share/group", "x", 0664}, 0644},
        {"private file", {TarEntry::Type::File, "share/private", "x", 0600}, 0600},
        {"read-only folder", {TarEntry::Type::Folder, "share/locked", "", 0555}, 0555},
    };
    for (const auto& c : cases) entries.push_back(c.entry);
    auto installed = install(entries);
    ASSERT_TRUE(installed) << installed.error();
    for (const auto& c : cases) {
        // symlink_status reads each entry's own mode without following a link.
        EXPECT_EQ(static_cast<int>(fs::symlink_status(installation / c.entry.name).permissions()), c.mode) << c.name;
    }
    EXPECT_EQ(static_cast<int>(fs::status(installation / "bin/quorvane").permissions()), 0755)
        << "the program stays executable";
}

TEST_F(InstallArchive, LeftoversOfAnInterruptedUpdateAreRemovedAndNothingElse) {
    // A half-unpacked staging folder whose bin folder is 0500, so removing it must first make that
    // folder writable again.
    dir.write(".app.update/bin/quorvane", "half unpacked");
    fs::permissions(dir.path() / ".app.update/bin", fs::perms(0500));
    dir.write(".app.update-package", "half downloaded");
    dir.write(".app.previous/bin/quorvane", "previous version");
    // Names that only look alike, and the installation itself, stay.
    const std::vector<std::string> kept = {".app.update-packages", ".app.updates", ".other.update", "app.update",
                                           "notes.txt"};
    for (const auto& name : kept) dir.write(name, "someone's");
    // This link's name starts like a leftover and it points at the installation; it must stay, and
    // the checks below show the removal did not follow it into the installation.
    fs::create_symlink(installation, dir.path() / ".app.update-link");

    remove_leftovers(installation);
    auto expected = kept;
    expected.push_back(".app.update-link");
    auto left = others();
    std::sort(left.begin(), left.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(left, expected);
    for (const auto& name : kept) EXPECT_EQ(read_whole(dir.path() / name), "someone's") << name;
    EXPECT_EQ(read_whole(installation / "bin/quorvane"), "old program");
    EXPECT_EQ(read_whole(installation / "share/icons/version.txt"), "1.0.0");
}

TEST_F(InstallArchive, WhatAnUpdateUnderWayKeepsBesideTheInstallationIsLeftToIt) {
    dir.write(".app.update/bin/quorvane", "previous version, waiting for the new one to settle");
    dir.write(".app.update-package", "package");
    {
        // The lock is held until the end of this block.
        auto updating = UpdateLock::try_take(installation);
        ASSERT_TRUE(updating);
        // Another start meanwhile (its own open of the lock file, as another process's would be).
        remove_leftovers(installation);
        EXPECT_EQ(read_whole(dir.path() / ".app.update/bin/quorvane"), "previous version, waiting for the new one to settle");
        EXPECT_TRUE(fs::exists(dir.path() / ".app.update-package"));
        auto second = UpdateLock::try_take(installation);
        ASSERT_FALSE(second) << "a second update of one installation runs beside the first";
        // A refused second take reports Busy rather than failing in some other way.
        EXPECT_EQ(second.error(), UpdateLock::Refusal::Busy);
    }
    // Once that update has ended (or its process died), they are leftovers like any others.
    auto left = others();
    std::sort(left.begin(), left.end());
    // After the lock is released its file is gone, and the staging folder and package are ordinary
    // leftovers.
    EXPECT_EQ(left, (std::vector<std::string>{".app.update", ".app.update-package"})) << "the lock file stays behind";
    remove_leftovers(installation);
    EXPECT_TRUE(others().empty());
    EXPECT_EQ(read_whole(installation / "bin/quorvane"), "old program");

    // A lock file whose holder died with nothing else written is cleared too.
    dir.write(".app.update-lock", "");
    remove_leftovers(installation);
    EXPECT_EQ(others(), std::vector<std::string>{});
}

TEST_F(InstallArchive, AnInstallKilledAtAnyMomentLeavesACompleteVersionInPlace) {
    // A package big enough that the kill lands while it is unpacked, written out or swapped.
    auto entries = installation_entries("2.0.0");
    // Eight files of 4 MiB each, about 32 MiB, so an install lasts long enough for the kills to
    // land at different stages.
    std::string noise(4 << 20, '\0');
    std::uint32_t state = 7;
    // A fixed seed and recurrence give the same bytes on every run; only the top byte of each
    // state is used, and such bytes hardly compress, so the package stays large.
    for (auto& byte : noise) byte = static_cast<char>((state = state * 1664525u + 1013904223u) >> 24);
    for (int i = 0; i < 8; ++i) entries.push_back({TarEntry::Type::File, "share/blob" + std::to_string(i), noise});
    const auto package = dir.path() / "package.tar.gz";
    quorvane_test::write_tar_gz(package, entries);
    // The child opens the package itself and exits 0 or 1 from the install's result; the parent
    // only times it or kills it.
    const auto install_in_child = [&] {
        pid_t child = fork();
        if (child == 0) {
            int fd = open(package.c_str(), O_RDONLY | O_CLOEXEC);
            _exit(install_archive(fd, installation, "bin/quorvane") ? 0 : 1);
        }
        return child;
    };
    // Puts 1.0.0 back and clears any leftovers, so every kill starts from the same installation.
    const auto restore_old_version = [&] {
        remove_version(installation);
        fs::create_directories(installation / "bin");
        dir.write("app/bin/quorvane", "old program");
        dir.write("app/share/icons/version.txt", "1.0.0");
        remove_leftovers(installation);
    };
    // How long one whole install takes here; the kills are spread over that time and a little beyond.
    const auto started = std::chrono::steady_clock::now();
    // One uncut install sets the time scale for the kills.
    pid_t whole = install_in_child();
    ASSERT_GE(whole, 0);
    waitpid(whole, nullptr, 0);
    const auto took = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - started);
    ASSERT_EQ(read_whole(installation / "share/icons/version.txt"), "2.0.0");
    restore_old_version();
    std::set<std::string> seen;
    for (int step = 0; step <= 24; ++step) {
        // Steps 0 to 24 give delays from 0 to 120% of that time; for example, if the full install
        // took 500000 us, step 5 kills after 125000 us.
        const auto delay_us = took.count() * step / 20;
        pid_t child = install_in_child();
        ASSERT_GE(child, 0);
        usleep(static_cast<useconds_t>(delay_us));
        kill(child, SIGKILL);
        waitpid(child, nullptr, 0);
        const std::string version = read_whole(installation / "share/icons/version.txt");
        // After every kill either the old or the new version is in place in full, never a mix or
        // nothing.
        ASSERT_TRUE(version == "1.0.0" || version == "2.0.0") << "after " << delay_us << " us: " << version;
        seen.insert(version);
        const std::string program = read_whole(installation / "bin/quorvane");
        // The program must belong to the same version as the version file.
        EXPECT_EQ(program, version == "1.0.0" ? "old program" : "#!/bin/sh\necho 2.0.0\n") << delay_us;
        // The next start clears what the killed install left; the installation stays whole.
        remove_leftovers(installation);
        // After clean-up only the package the test wrote remains beside the installation.
        EXPECT_EQ(others(), std::vector<std::string>{"package.tar.gz"}) << delay_us;
        if (version == "2.0.0") restore_old_version();
    }
    // The number of distinct versions seen shows whether the kills landed both before and after
    // the swap.
    RecordProperty("versions_seen_after_a_kill", static_cast<int>(seen.size()));
}

TEST_F(InstallArchive, RefusesUnsafeOrIncompletePackagesAndChangesNothing) {
    // The extra entry goes in second place, ahead of the rest of the package, so the refusal comes
    // part-way through the archive.
    auto with = [](TarEntry extra) {
        auto entries = installation_entries("6.6.6");
        entries.insert(entries.begin() + 1, std::move(extra));
        return entries;
    };
    // Appends the extra entries after the whole valid package; used where entries must be checked
    // together.
    auto with_all = [](std::vector<TarEntry> extra) {
        auto entries = installation_entries("6.6.6");
        entries.insert(entries.end(), extra.begin(), extra.end());
        return entries;
    };
    struct Case {
        const char* name;
        std::vector<TarEntry> entries;
    } cases[] = {
        {"parent folder entry", with({TarEntry::Type::File, "../escaped", "x"})},
        {"parent folder inside a name", with({TarEntry::Type::File, "share/../../escaped", "x"})},
        {"absolute name", with({TarEntry::Type::File, (dir.path() / "escaped").string(), "x"})},
        {"link to an absolute target", with({TarEntry::Type::Symlink, "share/passwd", "/etc/passwd"})},
        {"link out through parents", with({TarEntry::Type::Symlink, "share/up", "../../escaped"})},
        {"named pipe", with({TarEntry::Type::Fifo, "share/pipe", ""})},
        // Each target alone stays inside; the second passes through the first.
        {"link out through another link", with_all({{TarEntry::Type::Symlink, "share/up", "..", 0777},
                                                    {TarEntry::Type::Symlink, "share/out", "up/..", 0777}})},
        {"dangling link out through another link",
         with_all({{TarEntry::Type::Symlink, "share/up", "..", 0777},
                   {TarEntry::Type::Symlink, "share/out", "up/../escaped", 0777}})},
        {"no program", {{TarEntry::Type::File, "share/icons/version.txt", "6.6.6"}}},
        {"program not executable", {{TarEntry::Type::File, "bin/quorvane", "x", 0644}}},
        {"empty archive", {}},
    };
    // After each refusal the old version is untouched, nothing was written outside, and no staging
    // folder is left.
    for (const auto& c : cases) {
        auto result = install(c.entries);
        EXPECT_FALSE(result) << c.name;
        EXPECT_EQ(read_whole(installation / "share/icons/version.txt"), "1.0.0") << c.name;
        EXPECT_EQ(read_whole(installation / "bin/quorvane"), "old program") << c.name;
        EXPECT_FALSE(fs::exists(dir.path() / "escaped")) << c.name;
        EXPECT_EQ(others(), std::vector<std::string>()) << c.name;
    }
}

TEST_F(InstallArchive, RefusesBytesThatAreNotAGzipTar) {
    // The file has the package's name but holds plain text, so unpacking fails before anything is
    // staged.
    const auto package = dir.write("package.tar.gz", "not an archive at all");
    int fd = open(package.c_str(), O_RDONLY | O_CLOEXEC);
    EXPECT_FALSE(install_archive(fd, installation, "bin/quorvane"));
    close(fd);
    EXPECT_EQ(read_whole(installation / "share/icons/version.txt"), "1.0.0");
}

TEST_F(InstallArchive, AVersionWithReadOnlyFoldersLeavesNothingBehind) {
    // Folders the package makes read-only (or closed) must still go when that version is
    // swapped out or fails to install. Root ignores permissions, so the installs run as an
    // ordinary user in a child process that owns the test folder.
    auto locked = installation_entries("2.0.0");
    locked.push_back({TarEntry::Type::Folder, "share/locked", "", 0555});
    locked.push_back({TarEntry::Type::File, "share/locked/data", "x", 0444});
    locked.push_back({TarEntry::Type::Folder, "share/closed", "", 0});
    auto broken = locked;
    // Removing the second entry, the program, makes the package unpack fully and then be refused.
    broken.erase(broken.begin() + 1);  // no program: refused after unpacking
    const bool as_root = getuid() == 0;
    if (as_root) {
        // As root, the whole test folder is handed to the id the child will take, so that child
        // owns it and permissions apply to it.
        for (const auto& entry : fs::recursive_directory_iterator(dir.path())) lchown(entry.path().c_str(), 65534, 65534);
        lchown(dir.path().c_str(), 65534, 65534);
    }
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Each exit code names the step that failed: 3 dropping identity, 4 to 6 an install, 7 the
        // broken package being accepted.
        if (as_root && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(3);
        // Each new version runs, so the one before it goes.
        const auto install_and_discard = [&](const std::vector<TarEntry>& entries) {
            auto installed = install(entries);
            if (installed) discard_previous(*installed);
            return installed.has_value();
        };
        if (!install_and_discard(locked)) _exit(4);
        // Installing 3.0.0 swaps out the locked version, so discarding it must remove the 0555 and
        // mode-0 folders.
        if (!install_and_discard(installation_entries("3.0.0"))) _exit(5);
        if (!install_and_discard(locked)) _exit(6);
        // The failed install must still remove its own staging with the locked folders in it.
        if (install(broken)) _exit(7);
        _exit(0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(others(), std::vector<std::string>());
    // What the last successful install left in place stays as the package made it.
    EXPECT_EQ(fs::status(installation / "share/locked").permissions(), fs::perms(0555));
}

TEST_F(InstallArchive, AnInstallationTheUserCannotWriteIsNotReplaceable) {
    // An existing installation the test owns can be replaced, and a path that does not exist
    // cannot.
    EXPECT_TRUE(check_replaceable(installation));
    EXPECT_FALSE(check_replaceable(dir.path() / "missing"));
    // Root may write anywhere, so ask as an ordinary user in a child process.
    fs::permissions(dir.path(), fs::perms(0755));
    fs::permissions(installation, fs::perms(0755));
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Exit 0 means the other user was refused; exit 3 means the identity could not be dropped.
        if (getuid() == 0 && setuid(65534) != 0) _exit(3);
        _exit(check_replaceable(installation) ? 1 : 0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    // Not running as root, the child asked as this same user, so its answer proves nothing and is
    // skipped.
    if (getuid() != 0) GTEST_SKIP() << "only root can take another user's identity here";
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

// Whether `work`, run in a child process, ends within `limit`; a child still working then is killed,
// so a removal that never ends fails the test instead of hanging it.
bool ends_within(const std::function<void()>& work, std::chrono::seconds limit) {
    // A failed fork counts as not ending in time.
    const pid_t child = fork();
    if (child < 0) return false;
    if (child == 0) {
        // The child exits 0 only when work returns; a crash makes WIFEXITED false and the result
        // false.
        work();
        _exit(0);
    }
    const auto deadline = std::chrono::steady_clock::now() + limit;
    int status = 0;
    // Polls every 10 ms; past the deadline the child is killed and reaped so no process is left
    // behind.
    while (waitpid(child, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            kill(child, SIGKILL);
            waitpid(child, nullptr, 0);
            return false;
        }
        usleep(10'000);
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

TEST(InstallOnAFuseDrive, RemovingAVersionWhoseProgramStillRunsEndsAndTheNextCleanUpFinishesIt) {
    // The exFAT driver, like other FUSE drivers, does not remove a file that is open: it renames it
    // to .fuse_hidden… in the same folder until its last user closes it. The previous version's
    // program is open while the program that installed the update still runs from it.
    quorvane_test::ExfatMount mount;
    // Skips with the mount's reason when no exFAT drive could be mounted here.
    if (!mount.ready()) GTEST_SKIP() << mount.why_not();
    const TempDir dir;
    const fs::path installation = mount.path() / "app";
    fs::create_directories(installation / "bin");
    dir.write("old", "old program");
    // The old program is copied in from the temporary folder, so the mount holds only the
    // installation.
    fs::copy_file(dir / "old", installation / "bin/quorvane");
    const auto package = dir / "package.tar.gz";
    quorvane_test::write_tar_gz(package, installation_entries("1.1.0"));
    const int package_fd = open(package.c_str(), O_RDONLY | O_CLOEXEC);
    auto installed = install_archive(package_fd, installation, "bin/quorvane");
    close(package_fd);
    ASSERT_TRUE(installed) << installed.error();
    // Keeping the previous program open acts as the old process still running from it.
    const int running = open((installed->previous / "bin/quorvane").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(running, 0);

    EXPECT_TRUE(ends_within([&] { discard_previous(*installed); }, std::chrono::seconds(10)))
        << "removing the previous version chased its open program for ever";
    EXPECT_TRUE(ends_within([&] { remove_leftovers(installation); }, std::chrono::seconds(10)))
        << "a start's clean-up while the previous program still runs chased it for ever";
    EXPECT_EQ(read_whole(installation / "share/icons/version.txt"), "1.1.0");

    // The file goes with its last user; the next start's clean-up removes whatever is left.
    close(running);
    const auto beside = [&] {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(mount.path())) names.push_back(entry.path().filename().string());
        return names;
    };
    // Retried because the hidden file goes only once its last user has closed it; clean-up must
    // then leave only the installation on the mount.
    EXPECT_TRUE(quorvane_test::eventually([&] {
        return ends_within([&] { remove_leftovers(installation); }, std::chrono::seconds(10)) &&
               beside() == std::vector<std::string>{"app"};
    })) << "left beside the installation: " << ::testing::PrintToString(beside());
    // The new version's program is the one in place at the end.
    EXPECT_EQ(read_whole(installation / "bin/quorvane"), "#!/bin/sh\necho 1.1.0\n");
}

}  // namespace
