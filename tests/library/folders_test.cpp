/*
 * Tests the catalogue's library folders: adding, listing in order and removing, all run against a
 * real database and real directories under a temporary tree. The fixture routes each call through
 * the catalogue database, using write for add and remove and read for list. The first test adds
 * one folder and then checks that every refused path leaves the list unchanged. The second test
 * checks media counts, list order and that removal takes the folder's media with it. The third
 * checks path normalization on its own.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "i18n/locale.hpp"
#include "library/catalogue.hpp"
#include "library/folders.hpp"

namespace quorvane_lib::library {
namespace {

namespace fs = std::filesystem;
using testing::Catalogue;

class FoldersTest : public ::testing::Test {
protected:
    // Fixes the locale to English so that the error messages can be compared with literal English
    // strings.
    void SetUp() override { i18n::set_current(i18n::Locale::En); }

    // Runs folders::add inside a write transaction of the catalogue database and returns its
    // result unchanged, error included.
    Result<LibraryFolder> add(const fs::path& path) {
        return catalogue.db().write([&](db::Connection& c) { return folders::add(c, path); });
    }
    Result<std::vector<LibraryFolder>> list() {
        // Listing needs only a read transaction.
        return catalogue.db().read([&](db::Connection& c) { return folders::list(c); });
    }
    Result<std::string> remove(std::int64_t id) {
        return catalogue.db().write([&](db::Connection& c) { return folders::remove(c, id); });
    }

    // Owns the test database that every helper above runs against.
    Catalogue catalogue;
    // Temporary directory that holds every folder, link and file the tests create.
    quorvane_test::TempDir tree;
};

TEST_F(FoldersTest, AddRefusesSameAndOverlappingFolders) {
    // Canonical so that it matches the canonical path that add stores and that the overlap message
    // quotes.
    const fs::path stored = fs::canonical(tree.path()) / "F";
    fs::create_directories(stored / "sub");
    fs::create_directories(tree / "F1");
    // A second name for the stored folder, so that the check must resolve links before comparing.
    fs::create_directory_symlink(stored, tree / "link");
    std::ofstream(tree / "file.jpg") << "x";
    // A name whose last byte is not valid UTF-8.
    const std::string bad_name = "bad\xff";
    fs::create_directory(tree / bad_name);
    // Every case below is judged against this one stored folder.
    ASSERT_TRUE(add(stored));

    // Both the subfolder and the parent case expect this message. Each names the folder already
    // stored, in curly quotes.
    const std::string overlap = "This folder overlaps with “" + stored.string() +
                                "”, which is already added. Remove one of them first.";
    struct Case {
        const char* name;
        fs::path path;
        std::optional<AppErrorCode> code;  // none: accepted
        std::string message;
    } cases[] = {
        {"subfolder", stored / "sub", AppErrorCode::InvalidInput, overlap},
        {"parent", tree.path(), AppErrorCode::InvalidInput, overlap},
        {"same_path", stored, AppErrorCode::InvalidInput, "This folder has already been added."},
        {"same_through_dots", stored / "sub" / "..", AppErrorCode::InvalidInput, "This folder has already been added."},
        {"symlink_to_stored", tree / "link", AppErrorCode::InvalidInput, "This folder has already been added."},
        {"regular_file", tree / "file.jpg", AppErrorCode::InvalidInput, "Please choose a folder."},
        {"missing", tree / "nope", AppErrorCode::NotFound, "The folder doesn't exist or can't be accessed."},
        {"not_utf8", tree / bad_name, AppErrorCode::InvalidInput, "The folder path contains unsupported characters."},
        {"sibling_with_longer_name", tree / "F1", std::nullopt, ""},
    };
    // "F1" starts with the same characters as "F" but is no subfolder of it, so the overlap check
    // must compare whole path components. Its case is accepted and comes last, so no refused case
    // sees it stored.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh snapshot is taken for each case, so every refusal is checked against the state
        // just before it.
        const auto before = list();
        const auto added = add(c.path);
        if (!c.code) {
            ASSERT_TRUE(added) << added.error().message();
            EXPECT_EQ(added->path, (fs::canonical(tree.path()) / "F1").string());
            EXPECT_EQ(added->media_count, 0u);
            continue;
        }
        ASSERT_FALSE(added);
        EXPECT_EQ(added.error().code(), *c.code);
        EXPECT_EQ(added.error().message(), c.message);
        EXPECT_EQ(list(), before);  // a refused folder changes nothing
    }
}

// Paths list by byte order, and capitals sort before lower case: "B" < "Z" < "a". Each folder's
// count is the number of its media rows, here 0, 2 and 3.
TEST_F(FoldersTest, ListCountsInPathByteOrderAndRemoveCascades) {
    const fs::path root = fs::canonical(tree.path());
    for (const char* name : {"a", "Z", "B"}) fs::create_directory(root / name);
    const auto a = add(root / "a");
    const auto z = add(root / "Z");
    const auto b = add(root / "B");
    ASSERT_TRUE(a && z && b);
    // Gives folder a three media rows and folder Z two, while B keeps none.
    for (int i = 0; i < 3; ++i) catalogue.add_media(a->id, (root / "a" / std::to_string(i)).string(), "image", i);
    for (int i = 0; i < 2; ++i) catalogue.add_media(z->id, (root / "Z" / std::to_string(i)).string(), "image", i);

    auto listed = list();
    ASSERT_TRUE(listed);
    EXPECT_EQ(*listed, (std::vector<LibraryFolder>{{b->id, b->path, 0}, {z->id, z->path, 2}, {a->id, a->path, 3}}));

    // A successful remove returns the removed folder's stored path.
    auto removed = remove(a->id);
    ASSERT_TRUE(removed);
    EXPECT_EQ(*removed, a->path);
    // None of a's media rows remain after removal.
    EXPECT_EQ(catalogue.count("SELECT COUNT(*) FROM media WHERE folder_id = " + std::to_string(a->id)), 0);
    listed = list();
    ASSERT_TRUE(listed);
    EXPECT_EQ(*listed, (std::vector<LibraryFolder>{{b->id, b->path, 0}, {z->id, z->path, 2}}));

    // Removing the same id a second time is a NotFound error with its own message, not a silent
    // success.
    auto again = remove(a->id);
    ASSERT_FALSE(again);
    EXPECT_EQ(again.error().code(), AppErrorCode::NotFound);
    EXPECT_EQ(again.error().message(), "This folder has already been removed.");
}

// Goes through the link lx to x and resolves "y/.." back to the same folder. The expected result
// is root/x/y, with root already canonical so the comparison is exact.
TEST_F(FoldersTest, NormalizeDirResolvesLinksAndDots) {
    const fs::path root = fs::canonical(tree.path());
    fs::create_directories(root / "x" / "y");
    fs::create_directory_symlink(root / "x", root / "lx");
    auto normalized = folders::normalize_dir(root / "lx" / "y" / ".." / "y");
    ASSERT_TRUE(normalized);
    EXPECT_EQ(*normalized, root / "x" / "y");
}

}  // namespace
}  // namespace quorvane_lib::library
