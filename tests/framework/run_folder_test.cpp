/*
 * Tests RunFolder, a folder made under a home for one run, and sweep_run_folders, which removes
 * folders that earlier runs abandoned. A RunFolder is named with its kind's prefix followed by
 * exactly six characters and has mode 0700. A RunFolderKind gives the prefix and the only file
 * names such a folder may hold. Built with a false third field, a kind leaves empty folders alone,
 * because other programs may use the same prefix. Each sweep case builds one situation in a fresh
 * home, then checks the count the sweep returns, the number of entries left, and that every named
 * path still exists.
 */
#include "framework/run_folder.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <iostream>
#include <optional>

#include "support/another_user.hpp"
#include "support/temp_dir.hpp"

namespace quorvane_lib::framework {
namespace {

namespace fs = std::filesystem;
using quorvane_test::TempDir;

// The kind used by most cases, with the prefix "app-tray-" and the two icon names a folder may
// hold.
const RunFolderKind kIcons{"app-tray-", {"light.png", "dark.png"}};
// Folders named as other programs may name theirs too.
const RunFolderKind kIconsUnderASharedPrefix{"tray-", {"light.png", "dark.png"}, false};

// A folder as a run of this user leaves it: mode 0700, with the given files in it.
fs::path leftover(const fs::path& home, const std::string& name,
                  std::vector<std::string> files = {"light.png", "dark.png"}) {
    const fs::path folder = home / name;
    fs::create_directory(folder);
    // replace sets the mode to exactly 0700, whatever the umask left after create_directory, so
    // the folder matches one this user's run would make.
    fs::permissions(folder, fs::perms::owner_all, fs::perm_options::replace);
    // Each file gets the three bytes "png". An empty list leaves the folder empty.
    for (const auto& file : files) std::ofstream(folder / file) << "png";
    return folder;
}

void give_to_another_user(const fs::path& path) {
    // lchown changes the owner of a link itself rather than its target. A failed ASSERT here ends
    // only this helper, but it is still recorded against the test.
    ASSERT_EQ(::lchown(path.c_str(), quorvane_test::kNobody, quorvane_test::kNobody), 0);
}

TEST(RunFolderSweep, RemovesOnlyAbandonedFoldersOfThisUserThatHoldNothingButTheKindsFiles) {
    // Each case makes one thing in a home of its own and names what must survive the sweep (nothing
    // when it is to go); `outside` is a folder beside the home that links may point into.
    struct Case {
        const char* name;
        bool removed;
        std::function<std::vector<fs::path>(const fs::path& home, const fs::path& outside)> make;
        bool needs_another_user = false;
        const RunFolderKind* kind = &kIcons;
    };
    // Holds the live RunFolder of the one case that needs one, from its make until the reset at
    // the end of that iteration. This way the sweep meets a folder that is still held.
    std::optional<RunFolder> running;
    const Case cases[] = {
        {"an abandoned folder with both files", true,
         [](auto& home, auto&) {
             leftover(home, "app-tray-aB3xY9");
             return std::vector<fs::path>{};
         }},
        {"an abandoned folder with one file", true,
         [](auto& home, auto&) {
             // A single file of the kind is enough for the folder to count as abandoned.
             leftover(home, "app-tray-000000", {"dark.png"});
             return std::vector<fs::path>{};
         }},
        {"an empty abandoned folder (a crash before the files)", true,
         [](auto& home, auto&) {
             // With its own prefix, the kind removes even an empty folder.
             leftover(home, "app-tray-zzzzzz", {});
             return std::vector<fs::path>{};
         }},
        {"an empty folder under a prefix that other programs use too (one may have just made it)", false,
         [](auto& home, auto&) {
             // An empty folder under the shared prefix could belong to another program, so this
             // kind keeps it.
             return std::vector<fs::path>{leftover(home, "tray-zzzzzz", {})};
         },
         false, &kIconsUnderASharedPrefix},
        {"a folder with a file of the kind under a prefix that other programs use too", true,
         [](auto& home, auto&) {
             // A file of the kind inside the folder is enough to claim it, even under the shared
             // prefix.
             leftover(home, "tray-aB3xY9", {"dark.png"});
             return std::vector<fs::path>{};
         },
         false, &kIconsUnderASharedPrefix},
        {"a folder that a running process holds", false,
         [&](auto& home, auto&) {
             // A folder that RunFolder::make returned and that is still held is skipped by the
             // sweep, even though it holds only the kind's files.
             running.emplace(*RunFolder::make(home, kIcons));
             std::ofstream(running->path() / "light.png") << "png";
             return std::vector<fs::path>{running->path() / "light.png"};
         }},
        {"a name with five characters after the prefix", false,
         [](auto& home, auto&) {
             // The name must have exactly six characters after the prefix: five, as here, is kept,
             // and so is seven in the next case.
             return std::vector<fs::path>{leftover(home, "app-tray-abcde") / "dark.png"};
         }},
        {"a name with seven characters after the prefix", false,
         [](auto& home, auto&) {
             return std::vector<fs::path>{leftover(home, "app-tray-abcdefg") / "dark.png"};
         }},
        {"a name with a dot after the prefix", false,
         [](auto& home, auto&) {
             // Six characters that include a dot are not a run folder's name either.
             return std::vector<fs::path>{leftover(home, "app-tray-ab.def") / "dark.png"};
         }},
        {"another prefix", false,
         [](auto& home, auto&) {
             // The prefix has to start the name. An extra leading character keeps the folder.
             return std::vector<fs::path>{leftover(home, "xapp-tray-abcdef") / "dark.png"};
         }},
        {"a file of another name beside the kind's", false,
         [](auto& home, auto&) {
             // One file of another name keeps the whole folder, including the kind's own files.
             auto folder = leftover(home, "app-tray-abcdef", {"light.png", "dark.png", "notes.txt"});
             return std::vector<fs::path>{folder / "light.png", folder / "dark.png", folder / "notes.txt"};
         }},
        {"a folder under a file's name", false,
         [](auto& home, auto&) {
             auto folder = leftover(home, "app-tray-abcdef", {"light.png"});
             // An entry with a file's name that is a directory keeps the folder and the directory.
             fs::create_directory(folder / "dark.png");
             return std::vector<fs::path>{folder / "light.png", folder / "dark.png"};
         }},
        {"a file's name that is a link to a file elsewhere", false,
         [](auto& home, auto& outside) {
             auto folder = leftover(home, "app-tray-abcdef", {});
             std::ofstream(outside / "precious") << "keep";
             // A link named like one of the kind's files is neither removed nor followed, so the
             // file it points to also survives.
             fs::create_symlink(outside / "precious", folder / "dark.png");
             return std::vector<fs::path>{folder / "dark.png", outside / "precious"};
         }},
        {"a folder's name that is a link to an abandoned folder elsewhere", false,
         [](auto& home, auto& outside) {
             auto target = leftover(outside, "app-tray-target");
             // A link whose name matches the prefix is not followed into the folder it points to.
             fs::create_directory_symlink(target, home / "app-tray-linked");
             return std::vector<fs::path>{home / "app-tray-linked", target / "dark.png"};
         }},
        {"a folder others may enter", false,
         [](auto& home, auto&) {
             auto folder = leftover(home, "app-tray-abcdef");
             // Group read and enter bits mean the folder is no longer private, so the sweep leaves
             // it.
             fs::permissions(folder, fs::perms::group_read | fs::perms::group_exec, fs::perm_options::add);
             return std::vector<fs::path>{folder / "dark.png"};
         }},
        {"a folder of another user", false,
         [](auto& home, auto&) {
             auto folder = leftover(home, "app-tray-abcdef");
             // Needs root. A folder owned by another user is never swept.
             give_to_another_user(folder);
             return std::vector<fs::path>{folder / "dark.png"};
         },
         true},
        {"a file of another user in a folder of this user", false,
         [](auto& home, auto&) {
             auto folder = leftover(home, "app-tray-abcdef");
             // Needs root. A single foreign file keeps this user's folder and everything in it.
             give_to_another_user(folder / "dark.png");
             return std::vector<fs::path>{folder / "light.png", folder / "dark.png"};
         },
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.needs_another_user && !quorvane_test::can_be_another_user()) {
            std::cout << "skipped (only root can make another user's files): " << c.name << "\n";
            continue;
        }
        // A fresh home and a fresh outside folder for each case keep the entry counts apart.
        TempDir home, outside;
        const auto kept = c.make(home.path(), outside.path());
        const auto before = std::distance(fs::directory_iterator(home.path()), fs::directory_iterator());
        // The sweep returns the number of folders it removed: one when the case expects a removal,
        // otherwise none.
        EXPECT_EQ(sweep_run_folders(home.path(), *c.kind), c.removed ? 1u : 0u);
        const auto after = std::distance(fs::directory_iterator(home.path()), fs::directory_iterator());
        // A removal lowers the home's entry count by exactly one, so nothing beside the folder
        // went.
        EXPECT_EQ(after, c.removed ? before - 1 : before);
        // symlink_status counts a link as existing without following it, so a kept link passes
        // even if its target is gone.
        for (const auto& path : kept) EXPECT_TRUE(fs::exists(fs::symlink_status(path))) << path;
        // The held folder is released before this iteration's TempDirs are destroyed at the
        // closing brace.
        running.reset();
    }
}

TEST(RunFolder, IsPrivateHeldAndGoesWithItsFilesOnly) {
    TempDir home;
    auto made = RunFolder::make(home.path(), kIcons);
    ASSERT_TRUE(made) << made.error().message;
    RunFolder folder = std::move(*made);
    const std::string name = folder.path().filename().string();
    EXPECT_EQ(folder.path().parent_path(), home.path());
    EXPECT_EQ(name.rfind("app-tray-", 0), 0u);
    // The name is the prefix plus six characters, for example "app-tray-" plus six makes a
    // 15-character name.
    EXPECT_EQ(name.size(), std::string("app-tray-").size() + 6);
    struct stat st{};
    ASSERT_EQ(::lstat(folder.path().c_str(), &st), 0);
    // Only the permission bits are compared, and they must be exactly 0700 whatever the umask is.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    std::ofstream(folder.path() / "light.png") << "png";
    std::ofstream(folder.path() / "dark.png") << "png";
    // The folder holds only the kind's files, so the only thing keeping it out of the sweep is
    // that it is held.
    EXPECT_EQ(sweep_run_folders(home.path(), kIcons), 0u) << "a held folder stays";

    // The end of the run takes the files and the folder.
    folder.remove();
    EXPECT_FALSE(fs::exists(folder.path()));

    // A folder that came to hold something else keeps everything; the sweep of a later start then
    // leaves it too.
    fs::path path;
    {
        auto other = RunFolder::make(home.path(), kIcons);
        ASSERT_TRUE(other);
        // The path is kept because the RunFolder is destroyed at the closing brace without
        // remove().
        path = other->path();
        std::ofstream(path / "dark.png") << "png";
        std::ofstream(path / "notes.txt") << "mine";
    }
    EXPECT_TRUE(fs::exists(path / "dark.png"));
    // Once the folder holds a file outside the kind, destroying its RunFolder keeps every file.
    EXPECT_TRUE(fs::exists(path / "notes.txt"));
    // The sweep at a later start also keeps it, because of notes.txt.
    EXPECT_EQ(sweep_run_folders(home.path(), kIcons), 0u);
}

}  // namespace
}  // namespace quorvane_lib::framework
