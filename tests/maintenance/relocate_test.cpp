/*
 * Tests the relocate helpers. They split a path into stem and extension, pick a free numbered name
 * in a folder, and move a file. Within one file system the move is a rename; across file systems
 * it copies and then removes the source. ScriptedFileSystem lets a test take over one system call
 * while the rest go to the real FileSystem base, so a failure or a race can be injected at a
 * chosen moment. CrossDevice pairs a folder in /dev/shm with one under the current directory.
 * Tests that need a real copy skip, or drop their cross case, when both folders share a device.
 * Each test checks the returned error and also what is left on disk in both the source and the
 * target folder.
 */
#include "maintenance/relocate.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <fstream>
#include <functional>
#include <optional>
#include <set>

#include "maintenance/file_errors.hpp"
#include "maintenance/temp_folder.hpp"
#include "support/named_pipe.hpp"

namespace {

namespace fs = std::filesystem;
namespace relocate = quorvane_lib::maintenance::relocate;
using quorvane_lib::maintenance::FileError;

// Lists only the direct entries, as a set so comparisons ignore order. Tests use it to prove that
// no temporary or partial file was left behind. fs::directory_iterator throws if the folder does
// not exist, so callers pass only folders that exist.
std::set<std::string> names_in(const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
    return names;
}

// The result of ::stat is not checked: if it fails, st stays zeroed and the mode reads as 0. The
// mask keeps the permission, setuid, setgid and sticky bits and drops the file type bits, so the
// value can be compared directly with 0640.
mode_t mode_of(const fs::path& path) {
    struct stat st {};
    ::stat(path.c_str(), &st);
    return st.st_mode & 07777;
}

// Each byte depends on its position, and i / 251 shifts the pattern every 251 bytes. As a result,
// a block written at the wrong offset, or written twice, changes the contents. For example, i = 1
// gives 7, and i = 251 gives 1758, which narrows to the char 222.
std::string patterned(std::size_t size) {
    std::string contents(size, '\0');
    for (std::size_t i = 0; i < contents.size(); ++i) contents[i] = static_cast<char>(i * 7 + i / 251);
    return contents;
}

// The real calls, with one of them replaced by a test's own.
class ScriptedFileSystem : public relocate::FileSystem {
public:
    // An empty hook means the real call runs. The tests' hooks return 0 or an errno value for the
    // int calls, and a byte count or a negative errno for write.
    std::function<int(const char*, const char*)> on_rename;
    std::function<ssize_t(int, const void*, std::size_t)> on_write;
    std::function<int(const char*)> on_unlink;
    std::function<int(int, mode_t)> on_set_mode;
    std::function<int(int, const struct timespec*)> on_set_times;

    int rename_noreplace(const char* from, const char* to) override {
        return on_rename ? on_rename(from, to) : FileSystem::rename_noreplace(from, to);
    }
    ssize_t write(int fd, const void* data, std::size_t size) override {
        return on_write ? on_write(fd, data, size) : FileSystem::write(fd, data, size);
    }
    int unlink(const char* path) override { return on_unlink ? on_unlink(path) : FileSystem::unlink(path); }
    int set_mode(int fd, mode_t mode) override {
        return on_set_mode ? on_set_mode(fd, mode) : FileSystem::set_mode(fd, mode);
    }
    int set_times(int fd, const struct timespec times[2]) override {
        return on_set_times ? on_set_times(fd, times) : FileSystem::set_times(fd, times);
    }
    // Skips on_rename, so a rename hook can finish with the real rename without calling itself
    // again and recursing forever.
    int real_rename(const char* from, const char* to) { return FileSystem::rename_noreplace(from, to); }
};

// A source in memory (/dev/shm) and a target folder on disk: a real move across file systems.
struct CrossDevice {
    // memory is meant to sit on a different file system from disk. usable() checks this instead of
    // assuming it.
    TempFolder memory{"/dev/shm"};
    TempFolder disk{fs::current_path()};
    // Equal devices mean move_file would simply rename, so a test that needs the copy path could
    // not exercise it.
    bool usable() const { return device_of(memory.path()) != device_of(disk.path()); }
};

// The name is cut at the last point of the last real component. When there is no name at all
// ("/x/..", "/", or an empty path), the stem falls back to "file". Bytes that are not valid UTF-8
// become replacement characters, even an incomplete sequence at the end of the extension.
TEST(SplitName, CutsAtTheLastPointOfTheLastComponent) {
    struct Case {
        const char* path;
        const char* stem;
        const char* extension;
    } cases[] = {
        {"/x/IMG_1.JPG", "IMG_1", "JPG"},
        {"/x/archive.tar.gz", "archive.tar", "gz"},
        {"/x/.hidden", ".hidden", ""},          // a leading point is not an extension
        {"/x/.hidden.jpg", ".hidden", "jpg"},
        {"/x/photo.", "photo", ""},             // ends in a point: empty extension
        {"/x/notes", "notes", ""},
        {"/x/a..b", "a.", "b"},
        {"/x/y/", "y", ""},                     // trailing slash and "." are not components
        {"/x/y/.", "y", ""},
        {"relative.png", "relative", "png"},
        {"/x/..", "file", ""},                  // no name at all
        {"/", "file", ""},
        {"", "file", ""},
        {"/x/a\xff\xfe.jpg", "a\xEF\xBF\xBD\xEF\xBF\xBD", "jpg"},  // invalid bytes read as U+FFFD
        {"/x/b.j\xe2\x82", "b", "j\xEF\xBF\xBD"},
    };
    for (const auto& c : cases) {
        // The path is streamed with each expectation so a failure names its case.
        const auto parts = relocate::split_name(c.path);
        EXPECT_EQ(parts.stem, c.stem) << c.path;
        EXPECT_EQ(parts.extension, c.extension) << c.path;
    }
}

// The rule is the lowest free number, not one past the highest. With "a (2).jpg" present, "a
// (1).jpg" is chosen. "a.JPG" does not block "a.jpg", so names are compared exactly. "notes." does
// not block "notes", because an empty extension adds no point.
TEST(UniqueDestination, TakesTheFirstFreeNumberedName) {
    struct Case {
        std::vector<const char*> present;
        const char* stem;
        const char* extension;
        const char* expected;
    } cases[] = {
        {{}, "a", "jpg", "a.jpg"},
        {{"a.jpg"}, "a", "jpg", "a (1).jpg"},
        {{"a.jpg", "a (1).jpg"}, "a", "jpg", "a (2).jpg"},
        {{"a.jpg", "a (2).jpg"}, "a", "jpg", "a (1).jpg"},
        {{"a.JPG"}, "a", "jpg", "a.jpg"},
        {{}, "notes", "", "notes"},
        {{"notes"}, "notes", "", "notes (1)"},
        {{"notes."}, "notes", "", "notes"},
    };
    for (const auto& c : cases) {
        // A fresh folder for each case, so names from one case cannot block another.
        TempFolder folder;
        for (const char* name : c.present) folder.write(name, "x");
        EXPECT_EQ(relocate::unique_destination(folder.path(), c.stem, c.extension), folder / c.expected)
            << c.expected;
    }
}

// A link takes its name even when it is dangling or loops to itself. The check must look at the
// entry itself, not follow it; otherwise the two broken links would look free.
TEST(UniqueDestination, ASymbolicLinkTakesItsNameWhereverItLeads) {
    TempFolder folder;
    folder.write("real.png", "x");
    fs::create_symlink(folder / "real.png", folder / "to_file.png");
    fs::create_symlink(folder / "nowhere.png", folder / "dangling.png");
    fs::create_symlink(folder / "looping.png", folder / "looping.png");
    for (const std::string stem : {"to_file", "dangling", "looping"}) {
        EXPECT_EQ(relocate::unique_destination(folder.path(), stem, "png"), folder / (stem + " (1).png")) << stem;
    }
}

TEST(UniqueDestination, AFolderThatIsMissingGivesTheFirstName) {
    TempFolder folder;
    // A missing folder is not an error: nothing blocks the first name.
    EXPECT_EQ(relocate::unique_destination(folder / "missing", "a", "jpg"), folder / "missing" / "a.jpg");
}

TEST(MoveFile, RenamesWithinAFileSystem) {
    TempFolder folder;
    const auto from = folder.write("in/a.jpg", "contents");
    fs::create_directories(folder / "out");
    // move_file's result is false on success and holds the error otherwise.
    ASSERT_FALSE(relocate::move_file(from, folder / "out" / "a.jpg"));
    EXPECT_FALSE(fs::exists(from));
    EXPECT_EQ(read_whole(folder / "out" / "a.jpg"), "contents");
}

// The existing target is left alone and file_exists is returned; neither file's contents change.
TEST(MoveFile, NeverReplacesAnExistingFile) {
    TempFolder folder;
    const auto from = folder.write("a.jpg", "mine");
    const auto to = folder.write("b.jpg", "theirs");
    EXPECT_EQ(relocate::move_file(from, to), std::errc::file_exists);
    EXPECT_EQ(read_whole(from), "mine");
    EXPECT_EQ(read_whole(to), "theirs");
}

TEST(MoveFile, NeverReplacesASymbolicLink) {
    // The same check runs for both the rename path and the copy path; the copy case is dropped
    // when no second device is available.
    for (const bool across : {false, true}) {
        CrossDevice where;
        if (across && !where.usable()) continue;
        const auto from = (across ? where.memory : where.disk).write("in/a.jpg", "mine");
        const auto target = where.disk / "target";
        fs::create_directories(target);
        // A dangling link at the target name. A move that followed the link, or replaced it, would
        // destroy it.
        fs::create_symlink(target / "nowhere", target / "a.jpg");

        EXPECT_EQ(relocate::move_file(from, target / "a.jpg"), std::errc::file_exists) << across;
        EXPECT_TRUE(fs::is_symlink(target / "a.jpg")) << across;
        EXPECT_EQ(read_whole(from), "mine") << across;
        EXPECT_EQ(names_in(target), std::set<std::string>{"a.jpg"}) << across;  // no temporary file left

        // After the refusal, move_to_free_name treats the link as a taken name and steps to the
        // next number.
        const auto moved = relocate::move_to_free_name(from, target, "a", "jpg");
        ASSERT_TRUE(moved) << across;
        EXPECT_EQ(*moved, target / "a (1).jpg") << across;
        EXPECT_TRUE(fs::is_symlink(target / "a.jpg")) << across;
    }
}

TEST(MoveFile, AMissingSourceIsReported) {
    TempFolder folder;
    // A failed move creates nothing in the folder.
    EXPECT_EQ(relocate::move_file(folder / "gone.jpg", folder / "b.jpg"), std::errc::no_such_file_or_directory);
    EXPECT_TRUE(names_in(folder.path()).empty());
}

TEST(MoveFile, CopiesAcrossFileSystemsKeepingContentsModeAndTimes) {
    CrossDevice where;
    if (!where.usable()) GTEST_SKIP() << "/dev/shm and the build folder share a file system";
    // Several MiB plus an odd 17 bytes, so the copy needs many writes and the size does not end on
    // a power-of-two boundary.
    const std::string contents = patterned(3 * (1 << 20) + 17);
    const auto from = where.memory.write("clip.mp4", contents);
    fs::permissions(from, fs::perms(0640));
    // The nanoseconds are nonzero so that times rounded to seconds or microseconds would not
    // match.
    const struct timespec times[2] = {{1'500'000'000, 123'456'789}, {1'600'000'000, 987'654'321}};
    ASSERT_EQ(::utimensat(AT_FDCWD, from.c_str(), times, 0), 0);

    ASSERT_FALSE(relocate::move_file(from, where.disk / "clip.mp4"));
    struct stat st {};  // before reading the copy, which may touch its access time
    ASSERT_EQ(::stat((where.disk / "clip.mp4").c_str(), &st), 0);
    EXPECT_EQ(st.st_atim.tv_sec, times[0].tv_sec);
    EXPECT_EQ(st.st_atim.tv_nsec, times[0].tv_nsec);
    EXPECT_EQ(st.st_mtim.tv_sec, times[1].tv_sec);
    EXPECT_EQ(st.st_mtim.tv_nsec, times[1].tv_nsec);
    EXPECT_FALSE(fs::exists(from));
    EXPECT_EQ(read_whole(where.disk / "clip.mp4"), contents);
    EXPECT_EQ(mode_of(where.disk / "clip.mp4"), 0640u);
    EXPECT_EQ(names_in(where.disk.path()), std::set<std::string>{"clip.mp4"});  // no temporary file left
}

// vfat and exfat keep no permission bits and refuse to set them: the copy is still good.
TEST(MoveFile, ATargetThatKeepsNoPermissionsIsNoFailure) {
    // EPERM and ENOTSUP from setting the mode or the times are tolerated and the move succeeds.
    // Any other error, here EIO, fails the move. The source then stays, and nothing is left in the
    // target.
    struct Case {
        const char* what;
        int mode_error;
        int times_error;
        int expected;  // the move's errno, 0 for success
    } cases[] = {
        {"mode refused", EPERM, 0, 0},
        {"mode not supported", ENOTSUP, 0, 0},
        {"times refused", 0, EPERM, 0},
        {"times not supported", 0, ENOTSUP, 0},
        {"mode fails otherwise", EIO, 0, EIO},
        {"times fail otherwise", 0, EIO, EIO},
    };
    for (const auto& c : cases) {
        CrossDevice where;
        // A skip inside the loop ends the whole test at the first case.
        if (!where.usable()) GTEST_SKIP() << "/dev/shm and the build folder share a file system";
        const auto from = where.memory.write("a.jpg", "photo");
        ScriptedFileSystem files;
        files.on_set_mode = [&](int, mode_t) { return c.mode_error; };
        files.on_set_times = [&](int, const struct timespec*) { return c.times_error; };

        // .value() gives the move's errno, so each case can compare a plain int and 0 means
        // success.
        EXPECT_EQ(relocate::move_file(from, where.disk / "a.jpg", files).value(), c.expected) << c.what;
        if (c.expected) {
            EXPECT_EQ(read_whole(from), "photo") << c.what;
            EXPECT_TRUE(names_in(where.disk.path()).empty()) << c.what;
        } else {
            EXPECT_FALSE(fs::exists(from)) << c.what;
            EXPECT_EQ(read_whole(where.disk / "a.jpg"), "photo") << c.what;
        }
    }
}

// An editor saves the user's new version while the old one is being copied: removing the
// source by name would lose it.
TEST(MoveFile, ASourceChangedDuringTheCopyStaysBesideTheCopy) {
    // Each case changes the source once, during the first write of the copy, and every case must
    // end in ChangedDuringCopy. The same-size rewrite can only be caught by its new modification
    // time, which is why that time is first pushed a day back. The grown case may copy part of the
    // growth, so its copy is not compared.
    const std::string original = patterned(3 * (1 << 20) + 17);
    struct Case {
        const char* what;
        std::function<void(const fs::path&)> change;
        std::optional<std::string> source_after;  // none: the source is gone
        bool copy_is_original;                   // false: the copy may hold some of the change
    } cases[] = {
        {"saved over by renaming a new file onto it",
         [](const fs::path& source) {
             std::ofstream(source.string() + ".new") << "new version";
             fs::rename(source.string() + ".new", source);
         },
         "new version", true},
        {"rewritten in place, same size",
         [](const fs::path& source) {
             const int fd = ::open(source.c_str(), O_WRONLY | O_CLOEXEC);
             ASSERT_EQ(::pwrite(fd, "EDIT", 4, 0), 4);
             ::close(fd);
         },
         "EDIT" + original.substr(4), true},
        {"grown", [](const fs::path& source) { std::ofstream(source, std::ios::app) << "more"; }, original + "more",
         false},
        {"removed", [](const fs::path& source) { fs::remove(source); }, std::nullopt, true},
    };
    for (const auto& c : cases) {
        CrossDevice where;
        if (!where.usable()) GTEST_SKIP() << "/dev/shm and the build folder share a file system";
        const auto from = where.memory.write("clip.mp4", original);
        // An old modification time, so that any write stamps a different one.
        fs::last_write_time(from, fs::last_write_time(from) - std::chrono::hours(24));
        ScriptedFileSystem files;
        bool changed = false;
        // The change runs before the first block is written, so the rest of the copy reads from a
        // source that has already changed.
        files.on_write = [&](int fd, const void* data, std::size_t size) -> ssize_t {
            if (!changed) {  // after the first block was read, before the rest
                changed = true;
                c.change(from);
            }
            return ::write(fd, data, size);
        };

        EXPECT_EQ(relocate::move_file(from, where.disk / "clip.mp4", files), FileError::ChangedDuringCopy) << c.what;
        if (c.source_after) {
            EXPECT_EQ(read_whole(from), *c.source_after) << c.what;
        } else {
            EXPECT_FALSE(fs::exists(from)) << c.what;
        }
        // In every case the copy stays published under the target name, beside whatever the source
        // has become.
        EXPECT_EQ(names_in(where.disk.path()), std::set<std::string>{"clip.mp4"}) << c.what;
        if (c.copy_is_original) {
            EXPECT_EQ(read_whole(where.disk / "clip.mp4"), original) << c.what;
        }
    }
}

// A named pipe or a symbolic link as the source must be refused with NotRegular before anything
// reaches the target, and the source must stay as it was.
TEST(MoveFile, OnlyARegularFileIsCopiedAcrossFileSystems) {
    CrossDevice where;
    if (!where.usable()) GTEST_SKIP() << "/dev/shm and the build folder share a file system";
    const auto target = where.memory / "target.mp4";
    std::ofstream(target) << "the file a link leads to";
    struct Case {
        const char* what;
        std::function<void(const fs::path&)> make;
        std::function<bool(const fs::path&)> still_there;
    } cases[] = {
        // Never waited on.
        {"named pipe", [](const fs::path& at) { make_named_pipe(at); },
         [](const fs::path& at) { return fs::is_fifo(at); }},
        // Copying what it leads to would leave a full copy behind and the source in place.
        {"symbolic link", [&](const fs::path& at) { fs::create_symlink(target, at); },
         [](const fs::path& at) { return fs::is_symlink(at); }},
    };
    for (const auto& c : cases) {
        const auto source = where.memory / "clip.mp4";
        c.make(source);
        const auto error =
            without_waiting_on(source, [&] { return relocate::move_file(source, where.disk / "clip.mp4"); });
        EXPECT_EQ(error, FileError::NotRegular) << c.what;
        EXPECT_TRUE(c.still_there(source)) << c.what;
        EXPECT_TRUE(names_in(where.disk.path()).empty()) << c.what;
        fs::remove(source);
    }
    // Only the link's destination is left once each source is removed, so the move neither moved
    // it nor deleted it.
    EXPECT_EQ(names_in(where.memory.path()), std::set<std::string>{"target.mp4"});
}

// Only a regular file named ".quorvane-move-" plus exactly six letters or digits counts as a
// leftover temporary. The file with five characters, the one with seven, the one with a dash, the
// one without the leading point, the directory and the link are all kept. The count returned is 1.
// A missing folder gives 0, not an error.
TEST(RemoveStaleTemporaries, RemovesOnlyTheFilesAKilledMoveLeft) {
    TempFolder folder;
    folder.write(".quorvane-move-Ab12Cd", "half a copy");
    const std::set<std::string> others{".quorvane-move-Ab12C",   ".quorvane-move-Ab12Cde", ".quorvane-move-Ab-2Cd",
                                       "quorvane-move-Ab12Cd",   "photo.jpg",              ".quorvane-move-Dir123",
                                       ".quorvane-move-Lnk123"};
    for (const char* name : {".quorvane-move-Ab12C", ".quorvane-move-Ab12Cde", ".quorvane-move-Ab-2Cd",
                             "quorvane-move-Ab12Cd", "photo.jpg"}) {
        folder.write(name, "someone's");
    }
    fs::create_directory(folder / ".quorvane-move-Dir123");
    fs::create_symlink(folder / "photo.jpg", folder / ".quorvane-move-Lnk123");

    EXPECT_EQ(relocate::remove_stale_temporaries(folder.path()), 1u);
    EXPECT_EQ(names_in(folder.path()), others);
    EXPECT_EQ(relocate::remove_stale_temporaries(folder / "missing"), 0u);
}

TEST(MoveFile, AFailedCopyLeavesTheSourceAndNoPartialFile) {
    CrossDevice where;
    if (!where.usable()) GTEST_SKIP() << "/dev/shm and the build folder share a file system";
    const std::string contents(5 * (1 << 20), 'q');
    const auto from = where.memory.write("big.jpg", contents);
    ScriptedFileSystem files;
    std::size_t written = 0;
    // Writes go through until the total would pass 2 MiB, then fail with ENOSPC, as a target
    // filling up part way would.
    files.on_write = [&](int fd, const void* data, std::size_t size) -> ssize_t {
        if (written + size > 2 * (1 << 20)) return -ENOSPC;  // the target fills up part way
        written += size;
        return ::write(fd, data, size);
    };

    // The write error is returned as is. The source is untouched, and the partial file in the
    // target is removed.
    EXPECT_EQ(relocate::move_file(from, where.disk / "big.jpg", files), std::errc::no_space_on_device);
    EXPECT_EQ(read_whole(from), contents);
    EXPECT_TRUE(names_in(where.disk.path()).empty());
}

TEST(MoveFile, AFailedRemovalAfterACompleteCopyLeavesBoth) {
    CrossDevice where;
    if (!where.usable()) GTEST_SKIP() << "/dev/shm and the build folder share a file system";
    const auto from = where.memory.write("a.jpg", "twice");
    ScriptedFileSystem files;
    // Only the source's removal fails. Any other unlink, such as a temporary's, runs for real and
    // returns its errno.
    files.on_unlink = [&](const char* path) { return fs::path(path) == from ? EACCES : (::unlink(path) ? errno : 0); };

    // The error is reported, but the complete copy stays published under its name rather than
    // being deleted, so the file exists twice instead of being lost.
    EXPECT_EQ(relocate::move_file(from, where.disk / "a.jpg", files), std::errc::permission_denied);
    EXPECT_EQ(read_whole(from), "twice");
    EXPECT_EQ(read_whole(where.disk / "a.jpg"), "twice");
    EXPECT_EQ(names_in(where.disk.path()), std::set<std::string>{"a.jpg"});
}

// Between choosing a free name and publishing, another file takes that name.
TEST(MoveToFreeName, TakesTheNextNameWhenTheChosenOneIsTaken) {
    // The hook writes an intruder at the chosen name just before the first rename onto it. The
    // real rename_noreplace then finds the name taken, and move_to_free_name must retry with "a
    // (1).jpg". The test expects "a (1).jpg" in both cases, so publishing goes through
    // rename_noreplace on the copy path too.
    struct Case {
        const char* what;
        bool across;
    } cases[] = {{"rename", false}, {"copy", true}};
    for (const auto& c : cases) {
        CrossDevice where;
        if (c.across && !where.usable()) continue;
        const TempFolder& source = c.across ? where.memory : where.disk;
        const auto from = source.write("in/a.jpg", "mine");
        const auto target = where.disk / "target";
        fs::create_directories(target);
        ScriptedFileSystem files;
        bool raced = false;
        files.on_rename = [&](const char* old_name, const char* new_name) {
            if (!raced && fs::path(new_name) == target / "a.jpg") {
                raced = true;
                where.disk.write("target/a.jpg", "intruder");
            }
            return files.real_rename(old_name, new_name);
        };

        const auto moved = relocate::move_to_free_name(from, target, "a", "jpg", files);
        // gtest evaluates the streamed message only when the assertion fails, so error() is never
        // called on a success.
        ASSERT_TRUE(moved) << c.what << ": " << moved.error().message();
        EXPECT_EQ(*moved, target / "a (1).jpg") << c.what;
        EXPECT_EQ(read_whole(target / "a.jpg"), "intruder") << c.what;
        EXPECT_EQ(read_whole(target / "a (1).jpg"), "mine") << c.what;
        EXPECT_FALSE(fs::exists(from)) << c.what;
        EXPECT_EQ(names_in(target), (std::set<std::string>{"a.jpg", "a (1).jpg"})) << c.what;
    }
}

TEST(MoveToFreeName, NamesSameStemsInArrivalOrder) {
    TempFolder folder;
    const auto first = folder.write("one/IMG_1.JPG", "1");
    const auto second = folder.write("two/IMG_1.JPG", "2");
    fs::create_directories(folder / "target");
    // The first arrival gets the plain name and the second gets "(1)", whatever their source
    // folders.
    for (const auto& from : {first, second}) {
        const auto parts = relocate::split_name(from);
        ASSERT_TRUE(relocate::move_to_free_name(from, folder / "target", parts.stem, parts.extension));
    }
    EXPECT_EQ(read_whole(folder / "target" / "IMG_1.JPG"), "1");
    EXPECT_EQ(read_whole(folder / "target" / "IMG_1 (1).JPG"), "2");
}

TEST(MoveToFreeName, OtherErrorsEndTheMove) {
    TempFolder folder;
    // A missing source is not a taken name: the error ends the move without trying another number.
    const auto moved = relocate::move_to_free_name(folder / "gone.jpg", folder.path(), "gone", "jpg");
    ASSERT_FALSE(moved);
    EXPECT_EQ(moved.error(), std::errc::no_such_file_or_directory);
}

}  // namespace
