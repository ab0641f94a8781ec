#include "framework/updater/install.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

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
    InstallArchive() {
        fs::create_directories(installation / "bin");
        fs::create_directories(installation / "share");
        dir.write("app/bin/quorvane", "old program");
        dir.write("app/share/icons/version.txt", "1.0.0");
        fs::permissions(installation / "bin/quorvane", fs::perms(0755));
    }

    tl::expected<void, std::string> install(const std::vector<TarEntry>& entries) {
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

TEST_F(InstallArchive, SwapsInTheNewVersionAndRemovesTheOld) {
    auto entries = installation_entries("1.1.0");
    entries.push_back({TarEntry::Type::Symlink, "share/icons/current", "version.txt", 0777});
    auto installed = install(entries);
    ASSERT_TRUE(installed) << installed.error();
    EXPECT_EQ(read_whole(installation / "share/icons/version.txt"), "1.1.0");
    EXPECT_EQ(read_whole(installation / "share/icons/current"), "1.1.0");
    EXPECT_EQ(fs::status(installation / "bin/quorvane").permissions() & fs::perms::owner_exec, fs::perms::owner_exec);
    EXPECT_TRUE(others().empty());
}

TEST_F(InstallArchive, RefusesUnsafeOrIncompletePackagesAndChangesNothing) {
    auto with = [](TarEntry extra) {
        auto entries = installation_entries("6.6.6");
        entries.insert(entries.begin() + 1, std::move(extra));
        return entries;
    };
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
    broken.erase(broken.begin() + 1);  // no program: refused after unpacking
    const bool as_root = getuid() == 0;
    if (as_root) {
        for (const auto& entry : fs::recursive_directory_iterator(dir.path())) lchown(entry.path().c_str(), 65534, 65534);
        lchown(dir.path().c_str(), 65534, 65534);
    }
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (as_root && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(3);
        if (!install(locked)) _exit(4);
        if (!install(installation_entries("3.0.0"))) _exit(5);
        if (!install(locked)) _exit(6);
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
    EXPECT_TRUE(check_replaceable(installation));
    EXPECT_FALSE(check_replaceable(dir.path() / "missing"));
    // Root may write anywhere, so ask as an ordinary user in a child process.
    fs::permissions(dir.path(), fs::perms(0755));
    fs::permissions(installation, fs::perms(0755));
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (getuid() == 0 && setuid(65534) != 0) _exit(3);
        _exit(check_replaceable(installation) ? 1 : 0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    if (getuid() != 0) GTEST_SKIP() << "only root can take another user's identity here";
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
