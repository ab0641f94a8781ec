/*
 * Tests duplicates::move_all against a real catalogue database and real files. Each test writes
 * and catalogues files through the fixture, builds DuplicateGroup values (a kept file and its
 * duplicates), moves them into an empty temporary target and checks several things: the returned
 * counts of moved files, failed files and cancellation, the progress reports, the files left on
 * disk and the catalogue rows that remain. The fixture stamps each file as a search would. The
 * MoveChangedDuplicates test gets its groups from duplicates::find instead, so that files edited
 * after the search carry the search's own stamps.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <set>
#include <thread>

#include "maintenance/catalogue.hpp"
#include "maintenance/duplicates.hpp"
#include "maintenance/fake_progress.hpp"
#include "maintenance/file_stamp.hpp"
#include "support/log_capture.hpp"

namespace {

namespace fs = std::filesystem;
namespace duplicates = quorvane_lib::maintenance::duplicates;
using duplicates::DuplicateFile;
using duplicates::DuplicateGroup;
using Outcome = quorvane_lib::jobs::MoveDuplicatesOutcome;

// Every test starts with a fresh catalogue and an empty target folder. The DuplicateFile values
// that add returns are snapshots, so changing a file afterwards leaves its recorded stamp stale.
class MoveDuplicates : public ::testing::Test {
protected:
    // Writes and catalogues a file, stamped as a search would have seen it.
    DuplicateFile add(const TempFolder& where, const std::string& name, const std::string& contents) {
        const auto path = where.write(name, contents);
        // The row's stored size is the byte length of the contents. The returned id is what
        // row_ids compares against later.
        const auto id = catalogue.add(path.string(), static_cast<std::int64_t>(contents.size()));
        DuplicateFile file{path.string(), id, contents.size(), 0};
        // seen stays zero when stamp_at yields nothing, so a file that could not be stamped
        // carries a zero stamp.
        if (const auto seen = quorvane_lib::maintenance::stamp_at(path)) file.seen = *seen;
        return file;
    }
    DuplicateFile add(const std::string& name, const std::string& contents) {
        // Writes into the catalogue's own folder. The other overload lets a test place the file on
        // another file system.
        return add(catalogue.files(), name, contents);
    }
    std::vector<std::int64_t> row_ids() {
        // Ids of the rows still in the catalogue, in the order rows() returns them, so a test can
        // see which rows the move deleted.
        std::vector<std::int64_t> ids;
        for (const auto& row : catalogue.rows()) ids.push_back(row.id);
        return ids;
    }
    quorvane_lib::Result<Outcome> move(const std::vector<DuplicateGroup>& groups, const fs::path& into,
                                       FakeProgress& progress) {
        // The destination is a parameter, so tests can name any folder, not only the fixture's
        // target.
        return duplicates::move_all(catalogue.db(), groups, into, progress);
    }

    Catalogue catalogue;
    TempFolder target;
};

TEST_F(MoveDuplicates, MovesEveryDuplicateInOrderAndForgetsItsRow) {
    const auto a = add("a.jpg", "1");
    const auto b = add("x/b.jpg", "1");
    const auto c = add("y/c.jpg", "1");
    const auto d = add("d.png", "22");
    const auto e = add("x/e.png", "22");

    FakeProgress progress;
    // Two groups: a keeps b and c, and d keeps e. Progress is counted over the duplicates of all
    // groups together, so there are three reports, numbered 1 to 3 of 3, in group order, each
    // naming the duplicate.
    const auto outcome = move({{a, {b, c}}, {d, {e}}}, target.path(), progress);
    ASSERT_TRUE(outcome);
    EXPECT_EQ(*outcome, (Outcome{3, 0, false}));
    EXPECT_EQ(progress.reports, (std::vector<FakeProgress::Report>{{1, 3, b.path}, {2, 3, c.path}, {3, 3, e.path}}));
    // Kept files are never moved.
    EXPECT_TRUE(fs::exists(a.path));
    EXPECT_TRUE(fs::exists(d.path));
    for (const auto* moved : {&b, &c, &e}) EXPECT_FALSE(fs::exists(moved->path)) << moved->path;
    // The target is flat. Each moved file keeps only its file name, whichever subfolder it came
    // from.
    EXPECT_EQ(read_whole(target / "b.jpg"), "1");
    EXPECT_EQ(read_whole(target / "c.jpg"), "1");
    EXPECT_EQ(read_whole(target / "e.png"), "22");
    // Rows of moved files are deleted. Only the kept files' rows remain, in id order.
    EXPECT_EQ(row_ids(), (std::vector<std::int64_t>{a.id, d.id}));
}

TEST_F(MoveDuplicates, SameNamesFromDifferentFoldersGetNumbered) {
    const auto keep = add("IMG_1.JPG", "p");
    const auto first = add("one/IMG_1.JPG", "p");
    const auto second = add("two/IMG_1.JPG", "p");
    FakeProgress progress;
    // All three files are named IMG_1.JPG. The first duplicate takes the plain name and the second
    // gets " (1)" before the extension.
    ASSERT_EQ(move({{keep, {first, second}}}, target.path(), progress), (Outcome{2, 0, false}));
    EXPECT_TRUE(fs::exists(target / "IMG_1.JPG"));
    EXPECT_TRUE(fs::exists(target / "IMG_1 (1).JPG"));
}

TEST_F(MoveDuplicates, MovesIntoAnotherFileSystem) {
    TempFolder memory("/dev/shm");
    // Uses /dev/shm as a second file system, so the move cannot be a plain rename. Skipped when
    // both folders report the same device.
    if (device_of(memory.path()) == device_of(target.path())) GTEST_SKIP() << "no second file system";
    const auto keep = add(memory, "keep.webm", "video");
    const auto copy = add(memory, "copy.webm", "video");
    FakeProgress progress;
    ASSERT_EQ(move({{keep, {copy}}}, target.path(), progress), (Outcome{1, 0, false}));
    // A move across devices still removes the source and leaves the same bytes in the target.
    EXPECT_FALSE(fs::exists(copy.path));
    EXPECT_EQ(read_whole(target / "copy.webm"), "video");
}

TEST_F(MoveDuplicates, AFileThatCannotBeMovedIsCountedAndKeepsItsRow) {
    auto& log = quorvane_test::log_capture();
    const auto keep = add("keep.jpg", "k");
    const auto gone = add("gone.jpg", "k");
    const auto other = add("other.jpg", "k");
    // gone is deleted after it was catalogued and stamped, so its move must fail.
    fs::remove(gone.path);
    // Drops the log lines from setup, so only the move's own output is counted.
    log.clear();

    FakeProgress progress;
    // The failure of gone does not stop the group: other is still moved. The result is one moved
    // file and one failed file.
    ASSERT_EQ(move({{keep, {gone, other}}}, target.path(), progress), (Outcome{1, 1, false}));
    // A file that failed to move keeps its row. The row of the moved file other is deleted.
    EXPECT_EQ(row_ids(), (std::vector<std::int64_t>{keep.id, gone.id}));
    const auto lines = log.lines("quorvane_lib::maintenance::duplicates");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].level, quorvane_lib::logging::Level::Warn);
    // Exactly one warning on the duplicates log channel. It is built from the duplicate's path and
    // the system's error text.
    EXPECT_EQ(lines[0].message, "移动重复文件 " + gone.path + " 失败：No such file or directory");
}

std::set<std::string> names_in(const fs::path& folder) {
    // Lists every entry directly in the folder, including hidden names and dangling symbolic
    // links, so the target's contents can be compared exactly.
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
    return names;
}

TEST_F(MoveDuplicates, ASymbolicLinkInTheTargetKeepsItsName) {
    const auto keep = add("a.jpg", "1");
    const auto copy = add("x/b.jpg", "1");
    // A dangling symbolic link already holds the name b.jpg in the target. The move counts the
    // name as taken rather than following or replacing the link, so the copy lands as "b (1).jpg".
    fs::create_symlink(target / "nowhere.jpg", target / "b.jpg");
    FakeProgress progress;
    ASSERT_EQ(move({{keep, {copy}}}, target.path(), progress), (Outcome{1, 0, false}));
    EXPECT_TRUE(fs::is_symlink(target / "b.jpg"));
    EXPECT_EQ(read_whole(target / "b (1).jpg"), "1");
}

// A move killed part way leaves its hidden temporary copy behind; the next one clears it.
TEST_F(MoveDuplicates, ClearsWhatAKilledMoveLeftInTheTarget) {
    const auto keep = add("a.jpg", "1");
    const auto copy = add("x/b.jpg", "1");
    target.write(".quorvane-move-Ab12Cd", "half a copy");
    // Both leftover names share a prefix, but only the first is removed. The second, like the
    // ordinary notes.txt, survives, so the cleanup does not go by prefix alone.
    target.write(".quorvane-move-notes", "the user's");
    target.write("notes.txt", "the user's");
    FakeProgress progress;
    ASSERT_EQ(move({{keep, {copy}}}, target.path(), progress), (Outcome{1, 0, false}));
    EXPECT_EQ(names_in(target.path()), (std::set<std::string>{".quorvane-move-notes", "notes.txt", "b.jpg"}));
}

// Between the search and the move the user edits, replaces or deletes a file: the copy is no
// longer a duplicate, or the kept file is no longer there to stand for it.
TEST(MoveChangedDuplicates, AFileChangedSinceTheSearchIsNotMoved) {
    const auto rewrite = [](const fs::path& file) { std::ofstream(file, std::ios::trunc) << "EDIT"; };
    const auto grow = [](const fs::path& file) { std::ofstream(file, std::ios::app) << " and more"; };
    const auto replace = [](const fs::path& file) {
        std::ofstream(file.string() + ".new") << "same";  // even the same bytes: another file
        // Renaming over the path puts a new file there with the same size and bytes, so only the
        // file's identity can differ from what the search stamped.
        fs::rename(file.string() + ".new", file);
    };
    const auto remove = [](const fs::path& file) { fs::remove(file); };
    // Same size, and the modification time set back to what it was: only the change time tells.
    const auto rewrite_keeping_time = [&](const fs::path& file) {
        const auto modified = fs::last_write_time(file);
        rewrite(file);
        fs::last_write_time(file, modified);
    };
    // A changed duplicate and a changed kept file log different reasons. A deleted duplicate logs
    // the system's error text instead.
    const std::string changed = "the file changed since the duplicate search";
    const std::string kept = "the file kept in its place is gone or changed since the duplicate search";
    // on_kept_file chooses which file of the group the change hits. reason is the expected tail of
    // the warning.
    struct Case {
        const char* what;
        bool on_kept_file;
        std::function<void(const fs::path&)> change;
        std::string reason;
    } cases[] = {
        {"duplicate rewritten in place", false, rewrite, changed},
        {"duplicate rewritten keeping its time", false, rewrite_keeping_time, changed},
        {"duplicate grown", false, grow, changed},
        {"duplicate replaced", false, replace, changed},
        {"duplicate gone", false, remove, "No such file or directory"},
        {"kept file rewritten in place", true, rewrite, kept},
        {"kept file rewritten keeping its time", true, rewrite_keeping_time, kept},
        {"kept file replaced", true, replace, kept},
        {"kept file gone", true, remove, kept},
    };
    auto& log = quorvane_test::log_capture();
    for (const auto& c : cases) {
        // Each case builds its own catalogue and target, so no change carries over into the next
        // case.
        Catalogue catalogue;
        TempFolder target;
        for (const auto& [name, modified_at] : {std::pair{"keep.jpg", 1}, std::pair{"copy.jpg", 2}}) {
            const auto path = catalogue.files().write(name, "same");
            // An old modification time, so that any write stamps a different one.
            fs::last_write_time(path, fs::last_write_time(path) - std::chrono::hours(24));
            // The stored size 4 matches the four bytes written. modified_at 1 makes keep.jpg the
            // older file and so the kept one, as the assertion below checks.
            catalogue.add(path.string(), 4, modified_at);
        }
        FakeProgress searching;
        // The groups come from a real search, so each file carries the stamp that find took.
        const auto found = duplicates::find(catalogue.db(), searching);
        ASSERT_TRUE(found && found->groups.size() == 1) << c.what;
        const auto& group = found->groups[0];
        ASSERT_EQ(group.keep.path, (catalogue.files() / "keep.jpg").string()) << c.what;
        // File times advance with the kernel's clock tick: let one pass since the search's stamp.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        c.change(c.on_kept_file ? group.keep.path : group.duplicates[0].path);
        log.clear();

        FakeProgress progress;
        // In every case nothing is moved and exactly one file fails without a cancel. Both rows
        // stay and the target stays empty, and the warning always names the duplicate, even when
        // it was the kept file that changed.
        EXPECT_EQ(duplicates::move_all(catalogue.db(), found->groups, target.path(), progress), (Outcome{0, 1, false}))
            << c.what;
        EXPECT_EQ(catalogue.rows().size(), 2u) << c.what;
        EXPECT_TRUE(fs::is_empty(target.path())) << c.what;
        const auto lines = log.lines("quorvane_lib::maintenance::duplicates");
        ASSERT_EQ(lines.size(), 1u) << c.what;
        EXPECT_EQ(lines[0].message, "移动重复文件 " + group.duplicates[0].path + " 失败：" + c.reason) << c.what;
    }
}

TEST_F(MoveDuplicates, CancellingStopsBeforeTheNextFile) {
    const auto keep = add("keep.jpg", "k");
    const auto one = add("one.jpg", "k");
    const auto two = add("two.jpg", "k");
    struct Case {
        std::size_t cancel_after;
        Outcome outcome;
    } cases[] = {{0, {0, 0, true}}, {1, {1, 0, true}}};
    for (const auto& c : cases) {
        FakeProgress progress;
        progress.cancel_after = c.cancel_after;
        EXPECT_EQ(move({{keep, {one, two}}}, target.path(), progress), c.outcome) << c.cancel_after;
    }
    // two is never moved in either case.
    EXPECT_TRUE(fs::exists(two.path));
    FakeProgress none;
    // An empty list of groups moves nothing, fails nothing and makes no progress report.
    EXPECT_EQ(move({}, target.path(), none), (Outcome{0, 0, false}));
    EXPECT_TRUE(none.reports.empty());
}

TEST_F(MoveDuplicates, ADatabaseErrorEndsTheJobWithTheFileMoved) {
    const auto keep = add("keep.jpg", "k");
    const auto one = add("one.jpg", "k");
    const auto two = add("two.jpg", "k");
    // Without the media table, deleting the first moved file's row fails. By then one has already
    // reached the target, the job ends with a Database error, and two is never touched.
    catalogue.exec("DROP TABLE media");
    FakeProgress progress;
    const auto outcome = move({{keep, {one, two}}}, target.path(), progress);
    ASSERT_FALSE(outcome);
    EXPECT_EQ(outcome.error().code(), quorvane_lib::AppErrorCode::Database);
    EXPECT_TRUE(fs::exists(target / "one.jpg"));
    EXPECT_TRUE(fs::exists(two.path));
}

}  // namespace
