/*
 * Tests the duplicate search from its parts upward. confirmed_groups picks the kept file of each
 * class of identical files. same_contents and content_hash read files, content_classes splits
 * files into classes of identical bytes, and find runs the whole search over the catalogue,
 * reporting progress per file read and honouring cancellation. The Duplicates fixture writes real
 * files but can store a size different from what a file holds, because candidates are chosen by
 * stored size. Captured log lines and read counts from /proc/self/io show which files were skipped
 * and how many bytes were read.
 */
#include "maintenance/duplicates.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <fstream>

#include "maintenance/catalogue.hpp"
#include "maintenance/content_classes.hpp"
#include "maintenance/fake_progress.hpp"
#include "maintenance/file_errors.hpp"
#include "maintenance/file_stamp.hpp"
#include "maintenance/siphash13.hpp"
#include "support/log_capture.hpp"
#include "support/named_pipe.hpp"

namespace {

namespace fs = std::filesystem;
namespace duplicates = quorvane_lib::maintenance::duplicates;
using quorvane_lib::maintenance::stamp_at;
using duplicates::DuplicateFile;
using duplicates::DuplicateGroup;

std::vector<std::string> keep_paths(const std::vector<DuplicateGroup>& groups) {
    // Kept path of each group, in group order, so tests can check both which groups exist and how
    // they are sorted.
    std::vector<std::string> out;
    for (const auto& g : groups) out.push_back(g.keep.path);
    return out;
}

std::vector<std::string> paths_of(const std::vector<DuplicateFile>& files) {
    std::vector<std::string> out;
    for (const auto& f : files) out.push_back(f.path);
    return out;
}

// A catalogue whose rows point at files written into its folder.
class Duplicates : public ::testing::Test {
protected:
    // Writes the file and catalogues it with its real size (or a stored size given).
    std::int64_t add(const std::string& name, const std::string& contents, std::int64_t modified_at = 0,
                     std::optional<std::int64_t> stored_size = std::nullopt) {
        const auto path = catalogue.files().write(name, contents);
        // stored_size replaces only the row's size, and the file keeps its real bytes. modified_at
        // goes into the row and decides which file of a group is kept.
        return catalogue.add(path.string(), stored_size.value_or(static_cast<std::int64_t>(contents.size())),
                             modified_at);
    }
    std::string path(const std::string& name) const { return (catalogue.files() / name).string(); }

    quorvane_lib::jobs::FindDuplicatesOutcome find(FakeProgress& progress) {
        auto outcome = duplicates::find(catalogue.db(), progress);
        // A failed search fails the test but still returns an empty outcome, so the caller's later
        // assertions run without crashing.
        EXPECT_TRUE(outcome) << outcome.error().message();
        return outcome.value_or(quorvane_lib::jobs::FindDuplicatesOutcome{});
    }

    Catalogue catalogue;
};

TEST(ConfirmedGroups, KeepsTheOldestThenTheShortestPathThenTheLowestId) {
    // The fourth field of each DuplicateFile is the time ordered here. In the first case two files
    // share time 3, so the 8-byte /a/x.jpg beats the 15-byte /a/longer/x.jpg, and /b/x.jpg at time
    // 5 comes last. The duplicates follow in that same order. In the last case the escaped name is
    // 11 bytes against 10 for /abcde.jpg, so /abcde.jpg is kept.
    struct Case {
        const char* what;
        std::vector<DuplicateFile> files;
        std::vector<std::string> order;  // keep first, then the duplicates
    } cases[] = {
        {"time, then path length",
         {{"/b/x.jpg", 1, 9, 5}, {"/a/longer/x.jpg", 2, 9, 3}, {"/a/x.jpg", 3, 9, 3}},
         {"/a/x.jpg", "/a/longer/x.jpg", "/b/x.jpg"}},
        {"equal time and path length: lower id", {{"/b.jpg", 8, 9, 7}, {"/a.jpg", 4, 9, 7}}, {"/a.jpg", "/b.jpg"}},
        {"times are signed", {{"/new.jpg", 1, 9, 0}, {"/old.jpg", 2, 9, -5}}, {"/old.jpg", "/new.jpg"}},
        {"path length counts bytes, not characters",
         {{"/\xE7\x85\xA7\xE7\x89\x87.jpg", 1, 9, 0}, {"/abcde.jpg", 2, 9, 0}},
         {"/abcde.jpg", "/\xE7\x85\xA7\xE7\x89\x87.jpg"}},
    };
    for (const auto& c : cases) {
        // Each case is passed as a single class.
        const auto groups = duplicates::confirmed_groups({c.files});
        ASSERT_EQ(groups.size(), 1u) << c.what;
        std::vector<std::string> order{groups[0].keep.path};
        for (const auto& p : paths_of(groups[0].duplicates)) order.push_back(p);
        EXPECT_EQ(order, c.order) << c.what;
    }
}

TEST(ConfirmedGroups, DropsClassesOfOneFile) {
    const auto groups =
        duplicates::confirmed_groups({{{"/a", 1, 9, 0}}, {}, {{"/b", 2, 9, 0}, {"/c", 3, 9, 0}}, {{"/d", 4, 9, 0}}});
    ASSERT_EQ(groups.size(), 1u);
    EXPECT_EQ(groups[0].keep.path, "/b");
}

TEST(SameContents, ComparesEveryByte) {
    TempFolder folder;
    // 200,000 bytes spans several read blocks. The middle variant differs in a single byte at
    // 100,000.
    const std::string big(200'000, 'x');
    std::string middle = big;
    middle[100'000] = 'y';
    struct Case {
        const char* what;
        std::string a;
        std::string b;
        std::optional<bool> same;  // none: an error, which the search counts as different
    } cases[] = {
        {"equal over several blocks", big, big, true},
        {"differ only in the middle", big, middle, false},
        {"a is a prefix of b", big.substr(0, 70'000), big, false},
        {"b ends first", big, big.substr(0, 70'000), std::nullopt},
        {"both empty", "", "", true},
        {"one empty", "", "x", false},
    };
    // The two prefix cases are not mirror images: a shorter first file compares unequal, while a
    // second file that ends first gives an error.
    for (const auto& c : cases) {
        const auto a = folder.write("a", c.a);
        const auto b = folder.write("b", c.b);
        const auto same = duplicates::same_contents(a, b);
        // Turns an error into nullopt, so the error case and the value cases compare against one
        // expected field.
        EXPECT_EQ(same ? std::optional<bool>(*same) : std::nullopt, c.same) << c.what;
    }
    // A missing file on either side gives an error, not false.
    EXPECT_FALSE(duplicates::same_contents(folder / "a", folder / "missing"));
    EXPECT_FALSE(duplicates::same_contents(folder / "missing", folder / "a"));
}

TEST(ContentHash, IsTheSipHashOfTheWholeFile) {
    TempFolder folder;
    // Three full blocks of 65,536 bytes plus five, so the hash must cover a short final block.
    // Varied bytes make any skipped or repeated stretch change the hash.
    std::string contents(3 * 65'536 + 5, '\0');
    for (std::size_t i = 0; i < contents.size(); ++i) contents[i] = static_cast<char>(i * 31 + 7);
    const auto file = folder.write("f.bin", contents);
    const auto hashed = duplicates::content_hash(file);
    ASSERT_TRUE(hashed);
    EXPECT_EQ(hashed->value, quorvane_lib::maintenance::SipHash13::of(std::as_bytes(std::span(contents))));
    // The stamp returned with the hash equals what stamp_at reports for the untouched file.
    EXPECT_EQ(hashed->stamp, stamp_at(file));
    EXPECT_EQ(duplicates::content_hash(folder / "missing").error(), std::errc::no_such_file_or_directory);
    // A missing path gives the system error code, while a directory gives FileError::NotRegular.
    EXPECT_EQ(duplicates::content_hash(folder.path()).error(), quorvane_lib::maintenance::FileError::NotRegular);
}

// Files of a test, each with the stamp a search would have taken; nullopt: no file at all.
std::vector<DuplicateFile> files_holding(const TempFolder& folder, const std::vector<std::optional<std::string>>& contents) {
    std::vector<DuplicateFile> files;
    for (std::size_t i = 0; i < contents.size(); ++i) {
        const auto path = folder / std::to_string(i);
        // A nullopt entry writes nothing, so that path stays missing and keeps a zero stamp.
        if (contents[i]) folder.write(std::to_string(i), *contents[i]);
        // The id is the entry's index and the size is zero, so the expected classes can be written
        // as lists of indexes.
        files.push_back(DuplicateFile{path.string(), static_cast<std::int64_t>(i), 0, 0});
        if (const auto seen = stamp_at(path)) files.back().seen = *seen;
    }
    return files;
}

std::vector<std::vector<std::int64_t>> ids_of(const std::vector<std::vector<DuplicateFile>>& classes) {
    std::vector<std::vector<std::int64_t>> out;
    for (const auto& members : classes) {
        auto& ids = out.emplace_back();
        for (const auto& file : members) ids.push_back(file.id);
    }
    return out;
}

TEST(ContentClasses, SplitsFilesByContents) {
    const std::string big(200'000, 'x');
    std::string late = big;
    late[150'000] = 'y';
    const std::string one_block(65'536, 'b');
    // kFilesPerPass + 10 files force a second pass.
    const std::size_t many = duplicates::kFilesPerPass + 10;  // more than one pass
    std::vector<std::optional<std::string>> many_files(many, "same");
    // Index 3 lies among the first kFilesPerPass files and many - 5 lies beyond them. Their class
    // can only form by joining the results of the passes.
    many_files[3] = many_files[many - 5] = "diff";
    std::vector<std::int64_t> many_same;
    for (std::size_t i = 0; i < many; ++i) {
        if (i != 3 && i != many - 5) many_same.push_back(static_cast<std::int64_t>(i));
    }
    struct Case {
        const char* what;
        std::vector<std::optional<std::string>> contents;
        std::vector<std::vector<std::int64_t>> classes;
    } cases[] = {
        {"equal over several blocks", {big, big, big}, {{0, 1, 2}}},
        {"differing in a later block", {big, late, big, late}, {{0, 2}, {1, 3}}},
        {"one ends first", {big, big.substr(0, 70'000), big}, {{0, 2}, {1}}},
        {"ending exactly at a block", {one_block, one_block}, {{0, 1}}},
        {"empty", {"", ""}, {{0, 1}}},
        {"a missing file is alone", {big, std::nullopt, big}, {{0, 2}, {1}}},
        {"passes joined by their classes", many_files, {many_same, {3, static_cast<std::int64_t>(many - 5)}}},
    };
    for (const auto& c : cases) {
        TempFolder folder;
        // Classes are expected in the order of their first member, and each case gets a fresh
        // folder.
        EXPECT_EQ(ids_of(duplicates::content_classes(files_holding(folder, c.contents))), c.classes) << c.what;
    }
}

TEST(ContentClasses, AFileChangedSinceItWasSeenIsAlone) {
    TempFolder folder;
    auto files = files_holding(folder, {"same", "same", "same"});
    // The same bytes written again: only the modification time tells.
    std::ofstream(files[1].path, std::ios::trunc) << "same";
    // Pushing the modification time 5 s forward changes the stamp. File 1 becomes a class of its
    // own while 0 and 2 still match.
    fs::last_write_time(files[1].path, fs::last_write_time(files[1].path) + std::chrono::seconds(5));
    EXPECT_EQ(ids_of(duplicates::content_classes(files)), (std::vector<std::vector<std::int64_t>>{{0, 2}, {1}}));
}

std::uint64_t bytes_read_so_far() {
    // rchar counts every byte this process has read through read calls, whether served from disk
    // or from cache. Reading this file adds a little too. The key is read as a token together with
    // its colon.
    std::ifstream io("/proc/self/io");
    std::string key;
    std::uint64_t value = 0;
    while (io >> key >> value) {
        if (key == "rchar:") return value;
    }
    ADD_FAILURE() << "/proc/self/io has no rchar";
    return 0;
}

TEST(ContentClasses, ReadsEachFileOnce) {
    const std::string contents(256 * 1024, 'q');
    // Five files fit in one pass. kFilesPerPass + 6 files need two passes.
    for (const std::size_t count : {std::size_t{5}, duplicates::kFilesPerPass + 6}) {
        TempFolder folder;
        const auto files = files_holding(folder, std::vector<std::optional<std::string>>(count, contents));
        const std::uint64_t before = bytes_read_so_far();
        const auto classes = duplicates::content_classes(files);
        const std::uint64_t read = bytes_read_so_far() - before;
        ASSERT_EQ(classes.size(), 1u) << count;
        EXPECT_EQ(classes[0].size(), count);
        // Once each; a second pass adds one comparison of two representatives.
        const std::size_t passes = (count + duplicates::kFilesPerPass - 1) / duplicates::kFilesPerPass;
        EXPECT_LE(read, (count + 2 * (passes - 1)) * contents.size() + 65'536) << count;
    }
}

TEST_F(Duplicates, ReadsOnlyRowsThatShareASizeWithinTheLimit) {
    // Stored sizes decide, whatever the files hold: these all hold the same bytes.
    const std::int64_t limit = duplicates::kMaxSize;
    // Over the limit: excluded. Stored size 0: excluded. A size held by one row: excluded. Exactly
    // at the limit: included.
    add("over/1.jpg", "same", 0, limit + 1);
    add("over/2.jpg", "same", 0, limit + 1);
    add("empty/1.jpg", "same", 0, 0);
    add("empty/2.jpg", "same", 0, 0);
    add("alone.jpg", "same", 0, 77);
    add("limit/1.jpg", "same", 0, limit);
    add("limit/2.jpg", "same", 0, limit);

    FakeProgress progress;
    const auto outcome = find(progress);
    // Only the two files at the limit are read, so progress reports 1 of 2 and 2 of 2.
    EXPECT_EQ(progress.reports, (std::vector<FakeProgress::Report>{{1, 2, path("limit/1.jpg")},
                                                                    {2, 2, path("limit/2.jpg")}}));
    ASSERT_EQ(outcome.groups.size(), 1u);
    EXPECT_EQ(outcome.groups[0].keep.path, path("limit/1.jpg"));
    // The group's size is the stored size, not the four bytes the file really holds.
    EXPECT_EQ(outcome.groups[0].keep.size, static_cast<std::uint64_t>(limit));
    EXPECT_FALSE(outcome.cancelled);
}

TEST_F(Duplicates, TwoIdenticalPairsOfOneSizeGiveTwoSortedGroups) {
    add("z/a.jpg", "AAAA", 1);
    add("y/b.jpg", "BBBB", 1);
    add("c/a.jpg", "AAAA", 2);
    add("d/b.jpg", "BBBB", 2);
    // Five rows share size 4, so all five files are read and reported. The CCCC file matches no
    // other and forms no group.
    add("e/other.jpg", "CCCC", 0);  // same size, different bytes

    FakeProgress progress;
    const auto outcome = find(progress);
    // z/a.jpg and y/b.jpg are kept for their earlier modified_at. The groups are sorted by kept
    // path, so y/b.jpg comes first.
    EXPECT_EQ(keep_paths(outcome.groups), (std::vector<std::string>{path("y/b.jpg"), path("z/a.jpg")}));
    EXPECT_EQ(paths_of(outcome.groups[0].duplicates), std::vector<std::string>{path("d/b.jpg")});
    EXPECT_EQ(paths_of(outcome.groups[1].duplicates), std::vector<std::string>{path("c/a.jpg")});
    EXPECT_EQ(progress.reports.size(), 5u);
    EXPECT_FALSE(outcome.cancelled);
}

TEST_F(Duplicates, EqualHashesAreConfirmedByContents) {
    // Three files of one size with one shared hash can only be tested through the
    // bucket step directly: real collisions of a 64-bit hash cannot be made to order.
    add("a.jpg", "1111");
    add("b.jpg", "2222");
    add("c.jpg", "1111");
    add("d.jpg", "2222");
    const auto candidates = duplicates::load_candidates(catalogue.db());
    ASSERT_TRUE(candidates);
    // Passes the loaded candidates straight to the bucket step. Contents then split them into a
    // with c and b with d, each keeping its lower id.
    const auto groups = duplicates::detail::groups_of_bucket(*candidates);
    ASSERT_EQ(groups.size(), 2u);
    EXPECT_EQ(groups[0].keep.path, path("a.jpg"));
    EXPECT_EQ(paths_of(groups[0].duplicates), std::vector<std::string>{path("c.jpg")});
    EXPECT_EQ(groups[1].keep.path, path("b.jpg"));
}

TEST_F(Duplicates, AFileDeletedSinceTheScanIsReportedThenLeftOut) {
    auto& log = quorvane_test::log_capture();
    add("kept.jpg", "twin");
    add("gone.jpg", "twin");
    // The file is deleted after it was catalogued, so the row points at nothing.
    fs::remove(path("gone.jpg"));
    log.clear();

    FakeProgress progress;
    const auto outcome = find(progress);
    EXPECT_TRUE(outcome.groups.empty());
    // The missing file still counts toward progress as the second of two.
    EXPECT_EQ(progress.reports.size(), 2u);
    EXPECT_EQ(progress.reports[1].current, path("gone.jpg"));
    const auto lines = log.lines("quorvane_lib::maintenance::duplicates");
    ASSERT_EQ(lines.size(), 1u);
    // During the search an unreadable file is logged only at debug level, whereas a failed move
    // warns.
    EXPECT_EQ(lines[0].level, quorvane_lib::logging::Level::Debug);
    EXPECT_EQ(lines[0].message, "跳过无法读取的文件 " + path("gone.jpg") + "：No such file or directory");
}

// A path replaced by a named pipe once blocked the search for good, and every later job with it.
TEST_F(Duplicates, ANamedPipeWhereAFileWasIsPassedOverWithoutWaiting) {
    auto& log = quorvane_test::log_capture();
    add("a.jpg", "same");
    add("b.jpg", "same");
    add("pipe.jpg", "same");
    // The path is replaced by a named pipe while its row stays.
    make_named_pipe(path("pipe.jpg"));
    log.clear();

    FakeProgress progress;
    const auto outcome = without_waiting_on(path("pipe.jpg"), [&] { return find(progress); });
    // The pipe is left out as not a regular file, and a and b still form their group.
    ASSERT_EQ(outcome.groups.size(), 1u);
    EXPECT_EQ(outcome.groups[0].keep.path, path("a.jpg"));
    EXPECT_EQ(paths_of(outcome.groups[0].duplicates), std::vector<std::string>{path("b.jpg")});
    const auto lines = log.lines("quorvane_lib::maintenance::duplicates");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].message, "跳过无法读取的文件 " + path("pipe.jpg") + "：not a regular file");
}

TEST_F(Duplicates, GroupsKeepWhatTheSearchSawOfEachFile) {
    add("a.jpg", "same", 1);
    add("b.jpg", "same", 2);
    FakeProgress progress;
    const auto outcome = find(progress);
    ASSERT_EQ(outcome.groups.size(), 1u);
    // With nothing changed since the search, each file's recorded stamp equals what stamp_at
    // reports now.
    EXPECT_EQ(outcome.groups[0].keep.seen, stamp_at(path("a.jpg")).value());
    EXPECT_EQ(outcome.groups[0].duplicates[0].seen, stamp_at(path("b.jpg")).value());
}

TEST_F(Duplicates, TwoPathsToOneFileAreNotDuplicates) {
    add("a.jpg", "same");
    fs::create_hard_link(path("a.jpg"), path("link.jpg"));
    // A second row for the same file through a hard link. Two paths to one file form no group.
    catalogue.add(path("link.jpg"), 4);
    FakeProgress alone;
    EXPECT_TRUE(find(alone).groups.empty());

    // A real copy with modified_at -1 becomes the oldest and is kept. Only a.jpg is listed as its
    // duplicate; the link to a.jpg is not listed.
    add("copy.jpg", "same", -1);
    FakeProgress progress;
    const auto outcome = find(progress);
    ASSERT_EQ(outcome.groups.size(), 1u);
    EXPECT_EQ(outcome.groups[0].keep.path, path("copy.jpg"));
    EXPECT_EQ(paths_of(outcome.groups[0].duplicates), std::vector<std::string>{path("a.jpg")});
}

TEST_F(Duplicates, CancellingKeepsTheGroupsFoundSoFarUnsorted) {
    add("z/1.jpg", "a");   // size 1: keep z/1
    add("z/2.jpg", "a");
    add("a/1.jpg", "bb");  // size 2: keep a/1, which sorts first
    add("a/2.jpg", "bb");
    add("m/1.jpg", "ccc");
    add("m/2.jpg", "ccc");
    // Each size group reads two files, and cancel_after counts reports. At 2 the search ends after
    // the size-1 group and at 4 after the size-2 group. A cancel at 1 drops the unfinished group,
    // and finished groups come back in completion order rather than sorted.
    struct Case {
        std::size_t cancel_after;
        std::vector<std::string> keeps;
    } cases[] = {
        {0, {}},
        {1, {}},  // during the first size group: its work is dropped
        {2, {path("z/1.jpg")}},
        {4, {path("z/1.jpg"), path("a/1.jpg")}},
    };
    for (const auto& c : cases) {
        FakeProgress progress;
        progress.cancel_after = c.cancel_after;
        const auto outcome = find(progress);
        EXPECT_TRUE(outcome.cancelled) << c.cancel_after;
        EXPECT_EQ(keep_paths(outcome.groups), c.keeps) << c.cancel_after;
        // Progress stops exactly at the report where the cancel was requested.
        EXPECT_EQ(progress.reports.size(), c.cancel_after);
    }
    FakeProgress whole;
    EXPECT_EQ(keep_paths(find(whole).groups),
              (std::vector<std::string>{path("a/1.jpg"), path("m/1.jpg"), path("z/1.jpg")}));
}

// A cancel once waited for the whole size group under way: every file of it was read first.
TEST_F(Duplicates, ACancelStopsTheSearchBetweenTheFilesOfOneSizeGroup) {
    const std::string contents(256 * 1024, 's');
    constexpr std::size_t count = 160;
    // 160 files of 256 KiB each, all in one size group, about 40 MiB in all.
    for (std::size_t i = 0; i < count; ++i) add(std::to_string(i) + ".jpg", contents);
    // Only the search's first question finds it running: it stops at its next file or block,
    // on whichever thread.
    FakeProgress progress;
    progress.cancel_after_asking = 1;
    const std::uint64_t before = bytes_read_so_far();
    const auto outcome = find(progress);
    const std::uint64_t read = bytes_read_so_far() - before;
    EXPECT_TRUE(outcome.cancelled);
    EXPECT_TRUE(outcome.groups.empty()) << "the size group's incomplete work was handed back";
    EXPECT_LE(progress.reports.size(), 1u);
    // The bound is 160 × 262,144 / 10 bytes, fewer than 17 of the 160 files' worth.
    EXPECT_LT(read, count * contents.size() / 10) << "most of the size group was read after the cancel";
}

TEST_F(Duplicates, NoCandidatesIsAnEmptyOutcomeWithoutReports) {
    // A file alone at its size makes no candidate, so nothing is read or reported.
    add("only.jpg", "x");
    FakeProgress progress;
    const auto outcome = find(progress);
    EXPECT_TRUE(outcome.groups.empty());
    EXPECT_FALSE(outcome.cancelled);
    EXPECT_TRUE(progress.reports.empty());
}

TEST_F(Duplicates, ADatabaseErrorEndsTheSearch) {
    catalogue.exec("DROP TABLE media");
    FakeProgress progress;
    const auto outcome = duplicates::find(catalogue.db(), progress);
    ASSERT_FALSE(outcome);
    // Without the media table the search returns a Database error rather than an empty outcome.
    EXPECT_EQ(outcome.error().code(), quorvane_lib::AppErrorCode::Database);
}

}  // namespace
