#include <gtest/gtest.h>

#include "maintenance/catalogue.hpp"
#include "maintenance/duplicates.hpp"
#include "maintenance/fake_progress.hpp"
#include "support/log_capture.hpp"

namespace {

namespace fs = std::filesystem;
namespace duplicates = quorvane_lib::maintenance::duplicates;
using duplicates::DuplicateFile;
using duplicates::DuplicateGroup;
using Outcome = quorvane_lib::jobs::MoveDuplicatesOutcome;

class MoveDuplicates : public ::testing::Test {
protected:
    DuplicateFile add(const TempFolder& where, const std::string& name, const std::string& contents) {
        const auto path = where.write(name, contents);
        const auto id = catalogue.add(path.string(), static_cast<std::int64_t>(contents.size()));
        return DuplicateFile{path.string(), id, contents.size(), 0};
    }
    DuplicateFile add(const std::string& name, const std::string& contents) {
        return add(catalogue.files(), name, contents);
    }
    std::vector<std::int64_t> row_ids() {
        std::vector<std::int64_t> ids;
        for (const auto& row : catalogue.rows()) ids.push_back(row.id);
        return ids;
    }
    quorvane_lib::Result<Outcome> move(const std::vector<DuplicateGroup>& groups, const fs::path& into,
                                       FakeProgress& progress) {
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
    const auto outcome = move({{a, {b, c}}, {d, {e}}}, target.path(), progress);
    ASSERT_TRUE(outcome);
    EXPECT_EQ(*outcome, (Outcome{3, 0, false}));
    EXPECT_EQ(progress.reports, (std::vector<FakeProgress::Report>{{1, 3, b.path}, {2, 3, c.path}, {3, 3, e.path}}));
    EXPECT_TRUE(fs::exists(a.path));
    EXPECT_TRUE(fs::exists(d.path));
    for (const auto* moved : {&b, &c, &e}) EXPECT_FALSE(fs::exists(moved->path)) << moved->path;
    EXPECT_EQ(read_file(target / "b.jpg"), "1");
    EXPECT_EQ(read_file(target / "c.jpg"), "1");
    EXPECT_EQ(read_file(target / "e.png"), "22");
    EXPECT_EQ(row_ids(), (std::vector<std::int64_t>{a.id, d.id}));
}

TEST_F(MoveDuplicates, SameNamesFromDifferentFoldersGetNumbered) {
    const auto keep = add("IMG_1.JPG", "p");
    const auto first = add("one/IMG_1.JPG", "p");
    const auto second = add("two/IMG_1.JPG", "p");
    FakeProgress progress;
    ASSERT_EQ(move({{keep, {first, second}}}, target.path(), progress), (Outcome{2, 0, false}));
    EXPECT_TRUE(fs::exists(target / "IMG_1.JPG"));
    EXPECT_TRUE(fs::exists(target / "IMG_1 (1).JPG"));
}

TEST_F(MoveDuplicates, MovesIntoAnotherFileSystem) {
    TempFolder memory("/dev/shm");
    if (device_of(memory.path()) == device_of(target.path())) GTEST_SKIP() << "no second file system";
    const auto keep = add(memory, "keep.webm", "video");
    const auto copy = add(memory, "copy.webm", "video");
    FakeProgress progress;
    ASSERT_EQ(move({{keep, {copy}}}, target.path(), progress), (Outcome{1, 0, false}));
    EXPECT_FALSE(fs::exists(copy.path));
    EXPECT_EQ(read_file(target / "copy.webm"), "video");
}

TEST_F(MoveDuplicates, AFileThatCannotBeMovedIsCountedAndKeepsItsRow) {
    auto& log = quorvane_test::log_capture();
    const auto keep = add("keep.jpg", "k");
    const auto gone = add("gone.jpg", "k");
    const auto other = add("other.jpg", "k");
    fs::remove(gone.path);
    log.clear();

    FakeProgress progress;
    ASSERT_EQ(move({{keep, {gone, other}}}, target.path(), progress), (Outcome{1, 1, false}));
    EXPECT_EQ(row_ids(), (std::vector<std::int64_t>{keep.id, gone.id}));
    const auto lines = log.lines("quorvane_lib::maintenance::duplicates");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].level, quorvane_lib::logging::Level::Warn);
    EXPECT_EQ(lines[0].message, "移动重复文件 " + gone.path + " 失败：No such file or directory");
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
    EXPECT_TRUE(fs::exists(two.path));
    FakeProgress none;
    EXPECT_EQ(move({}, target.path(), none), (Outcome{0, 0, false}));
    EXPECT_TRUE(none.reports.empty());
}

TEST_F(MoveDuplicates, ADatabaseErrorEndsTheJobWithTheFileMoved) {
    const auto keep = add("keep.jpg", "k");
    const auto one = add("one.jpg", "k");
    const auto two = add("two.jpg", "k");
    catalogue.exec("DROP TABLE media");
    FakeProgress progress;
    const auto outcome = move({{keep, {one, two}}}, target.path(), progress);
    ASSERT_FALSE(outcome);
    EXPECT_EQ(outcome.error().code(), quorvane_lib::AppErrorCode::Database);
    EXPECT_TRUE(fs::exists(target / "one.jpg"));
    EXPECT_TRUE(fs::exists(two.path));
}

}  // namespace
