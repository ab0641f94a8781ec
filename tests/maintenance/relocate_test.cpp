#include "maintenance/relocate.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <functional>
#include <set>

#include "maintenance/temp_folder.hpp"

namespace {

namespace fs = std::filesystem;
namespace relocate = quorvane_lib::maintenance::relocate;

std::set<std::string> names_in(const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
    return names;
}

mode_t mode_of(const fs::path& path) {
    struct stat st {};
    ::stat(path.c_str(), &st);
    return st.st_mode & 07777;
}

// The real calls, with one of them replaced by a test's own.
class ScriptedFileSystem : public relocate::FileSystem {
public:
    std::function<int(const char*, const char*)> on_rename;
    std::function<ssize_t(int, const void*, std::size_t)> on_write;
    std::function<int(const char*)> on_unlink;

    int rename_noreplace(const char* from, const char* to) override {
        return on_rename ? on_rename(from, to) : FileSystem::rename_noreplace(from, to);
    }
    ssize_t write(int fd, const void* data, std::size_t size) override {
        return on_write ? on_write(fd, data, size) : FileSystem::write(fd, data, size);
    }
    int unlink(const char* path) override { return on_unlink ? on_unlink(path) : FileSystem::unlink(path); }
    int real_rename(const char* from, const char* to) { return FileSystem::rename_noreplace(from, to); }
};

// A source in memory (/dev/shm) and a target folder on disk: a real move across file systems.
struct CrossDevice {
    TempFolder memory{"/dev/shm"};
    TempFolder disk{fs::current_path()};
    bool usable() const { return device_of(memory.path()) != device_of(disk.path()); }
};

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
        const auto parts = relocate::split_name(c.path);
        EXPECT_EQ(parts.stem, c.stem) << c.path;
        EXPECT_EQ(parts.extension, c.extension) << c.path;
    }
}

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
        TempFolder folder;
        for (const char* name : c.present) folder.write(name, "x");
        EXPECT_EQ(relocate::unique_destination(folder.path(), c.stem, c.extension), folder / c.expected)
            << c.expected;
    }
}

TEST(UniqueDestination, LinksCountByWhatTheyPointTo) {
    TempFolder folder;
    fs::create_symlink(folder / "nowhere.jpg", folder / "a.jpg");
    EXPECT_EQ(relocate::unique_destination(folder.path(), "a", "jpg"), folder / "a.jpg");

    folder.write("real.png", "x");
    fs::create_symlink(folder / "real.png", folder / "b.png");
    EXPECT_EQ(relocate::unique_destination(folder.path(), "b", "png"), folder / "b (1).png");
}

TEST(UniqueDestination, AFolderThatIsMissingGivesTheFirstName) {
    TempFolder folder;
    EXPECT_EQ(relocate::unique_destination(folder / "missing", "a", "jpg"), folder / "missing" / "a.jpg");
}

TEST(MoveFile, RenamesWithinAFileSystem) {
    TempFolder folder;
    const auto from = folder.write("in/a.jpg", "contents");
    fs::create_directories(folder / "out");
    ASSERT_FALSE(relocate::move_file(from, folder / "out" / "a.jpg"));
    EXPECT_FALSE(fs::exists(from));
    EXPECT_EQ(read_file(folder / "out" / "a.jpg"), "contents");
}

TEST(MoveFile, NeverReplacesAnExistingFile) {
    TempFolder folder;
    const auto from = folder.write("a.jpg", "mine");
    const auto to = folder.write("b.jpg", "theirs");
    EXPECT_EQ(relocate::move_file(from, to), std::errc::file_exists);
    EXPECT_EQ(read_file(from), "mine");
    EXPECT_EQ(read_file(to), "theirs");
}

TEST(MoveFile, ReplacesADanglingLink) {
    TempFolder folder;
    const auto from = folder.write("a.jpg", "mine");
    fs::create_symlink(folder / "nowhere", folder / "b.jpg");
    ASSERT_FALSE(relocate::move_file(from, folder / "b.jpg"));
    EXPECT_FALSE(fs::is_symlink(folder / "b.jpg"));
    EXPECT_EQ(read_file(folder / "b.jpg"), "mine");
}

TEST(MoveFile, AMissingSourceIsReported) {
    TempFolder folder;
    EXPECT_EQ(relocate::move_file(folder / "gone.jpg", folder / "b.jpg"), std::errc::no_such_file_or_directory);
    EXPECT_TRUE(names_in(folder.path()).empty());
}

TEST(MoveFile, CopiesAcrossFileSystemsKeepingContentsAndMode) {
    CrossDevice where;
    if (!where.usable()) GTEST_SKIP() << "/dev/shm and the build folder share a file system";
    std::string contents(3 * (1 << 20) + 17, '\0');
    for (std::size_t i = 0; i < contents.size(); ++i) contents[i] = static_cast<char>(i * 7 + i / 251);
    const auto from = where.memory.write("clip.mp4", contents);
    fs::permissions(from, fs::perms(0640));

    ASSERT_FALSE(relocate::move_file(from, where.disk / "clip.mp4"));
    EXPECT_FALSE(fs::exists(from));
    EXPECT_EQ(read_file(where.disk / "clip.mp4"), contents);
    EXPECT_EQ(mode_of(where.disk / "clip.mp4"), 0640u);
    EXPECT_EQ(names_in(where.disk.path()), std::set<std::string>{"clip.mp4"});  // no temporary file left
}

TEST(MoveFile, AFailedCopyLeavesTheSourceAndNoPartialFile) {
    CrossDevice where;
    if (!where.usable()) GTEST_SKIP() << "/dev/shm and the build folder share a file system";
    const std::string contents(5 * (1 << 20), 'q');
    const auto from = where.memory.write("big.jpg", contents);
    ScriptedFileSystem files;
    std::size_t written = 0;
    files.on_write = [&](int fd, const void* data, std::size_t size) -> ssize_t {
        if (written + size > 2 * (1 << 20)) return -ENOSPC;  // the target fills up part way
        written += size;
        return ::write(fd, data, size);
    };

    EXPECT_EQ(relocate::move_file(from, where.disk / "big.jpg", files), std::errc::no_space_on_device);
    EXPECT_EQ(read_file(from), contents);
    EXPECT_TRUE(names_in(where.disk.path()).empty());
}

TEST(MoveFile, AFailedRemovalAfterACompleteCopyLeavesBoth) {
    CrossDevice where;
    if (!where.usable()) GTEST_SKIP() << "/dev/shm and the build folder share a file system";
    const auto from = where.memory.write("a.jpg", "twice");
    ScriptedFileSystem files;
    files.on_unlink = [&](const char* path) { return fs::path(path) == from ? EACCES : (::unlink(path) ? errno : 0); };

    EXPECT_EQ(relocate::move_file(from, where.disk / "a.jpg", files), std::errc::permission_denied);
    EXPECT_EQ(read_file(from), "twice");
    EXPECT_EQ(read_file(where.disk / "a.jpg"), "twice");
    EXPECT_EQ(names_in(where.disk.path()), std::set<std::string>{"a.jpg"});
}

// Between choosing a free name and publishing, another file takes that name.
TEST(MoveToFreeName, TakesTheNextNameWhenTheChosenOneIsTaken) {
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
        ASSERT_TRUE(moved) << c.what << ": " << moved.error().message();
        EXPECT_EQ(*moved, target / "a (1).jpg") << c.what;
        EXPECT_EQ(read_file(target / "a.jpg"), "intruder") << c.what;
        EXPECT_EQ(read_file(target / "a (1).jpg"), "mine") << c.what;
        EXPECT_FALSE(fs::exists(from)) << c.what;
        EXPECT_EQ(names_in(target), (std::set<std::string>{"a.jpg", "a (1).jpg"})) << c.what;
    }
}

TEST(MoveToFreeName, NamesSameStemsInArrivalOrder) {
    TempFolder folder;
    const auto first = folder.write("one/IMG_1.JPG", "1");
    const auto second = folder.write("two/IMG_1.JPG", "2");
    fs::create_directories(folder / "target");
    for (const auto& from : {first, second}) {
        const auto parts = relocate::split_name(from);
        ASSERT_TRUE(relocate::move_to_free_name(from, folder / "target", parts.stem, parts.extension));
    }
    EXPECT_EQ(read_file(folder / "target" / "IMG_1.JPG"), "1");
    EXPECT_EQ(read_file(folder / "target" / "IMG_1 (1).JPG"), "2");
}

TEST(MoveToFreeName, OtherErrorsEndTheMove) {
    TempFolder folder;
    const auto moved = relocate::move_to_free_name(folder / "gone.jpg", folder.path(), "gone", "jpg");
    ASSERT_FALSE(moved);
    EXPECT_EQ(moved.error(), std::errc::no_such_file_or_directory);
}

}  // namespace
