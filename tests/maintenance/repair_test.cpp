/*
 * Runs repair::fix_extensions over the fixture's catalogue database. Each test writes files and
 * adds rows through Catalogue, runs the job with a FakeProgress, and then checks the Outcome, each
 * row's path and kind, the files on disk and the captured log lines. Judging by these tests,
 * Outcome holds the number of files renamed, the number of renames that failed, and whether the
 * job was cancelled. Contents are given through fixed file heads, so only the head decides a
 * file's format, not its name.
 */
#include "maintenance/repair.hpp"

#include <gtest/gtest.h>

#include <cstdlib>

#include "maintenance/catalogue.hpp"
#include "maintenance/fake_progress.hpp"
#include "support/log_capture.hpp"

namespace {

namespace fs = std::filesystem;
namespace repair = quorvane_lib::maintenance::repair;
using Outcome = quorvane_lib::jobs::RepairExtensionsOutcome;

// The first bytes of each kind of file, padded to the 64 bytes the sniffer reads.
std::string head(std::string_view start) {
    std::string bytes(start);
    // Pads with zero bytes, or cuts anything past 64 bytes.
    bytes.resize(64, '\0');
    return bytes;
}
const std::string kJpeg = head("\xFF\xD8\xFF\xE0");
const std::string kPng = head("\x89PNG\r\n\x1A\n");
// Explicit lengths are needed because these heads hold zero bytes, which would end a plain C
// string early.
const std::string kWebm = head(std::string_view("\x1A\x45\xDF\xA3\x01\x00\x00\x00\x42\x82\x84webm", 16));
const std::string kMatroska = head(std::string_view("\x1A\x45\xDF\xA3\x01\x00\x00\x00\x42\x82\x88matroska", 20));
const std::string kIsom = head(std::string_view("\x00\x00\x00\x18" "ftypisom", 12));
const std::string kQuickTime = head(std::string_view("\x00\x00\x00\x14" "ftypqt  ", 12));
// Shorter than 64 bytes and not padded, so the sniffer also meets a short file it cannot place.
const std::string kUnknown = "just some text";

class RepairExtensions : public ::testing::Test {
protected:
    // Writes the file and adds its row with the file's size, 0 and the given kind, and returns the
    // new row's id.
    std::int64_t add(const std::string& name, const std::string& contents, const char* kind = "image") {
        const auto path = catalogue.files().write(name, contents);
        return catalogue.add(path.string(), static_cast<std::int64_t>(contents.size()), 0, kind);
    }
    std::string path(const std::string& name) const { return (catalogue.files() / name).string(); }
    // Returns a default Row, with id 0, when no row has that id; the stale-row test relies on this
    // to show a deletion.
    Catalogue::Row row(std::int64_t id) {
        for (const auto& r : catalogue.rows()) {
            if (r.id == id) return r;
        }
        return {};
    }
    quorvane_lib::Result<Outcome> fix(FakeProgress& progress) { return repair::fix_extensions(catalogue.db(), progress); }

    Catalogue catalogue;
};

// A file is renamed only when its extension names a different format from its contents. Accepted
// spellings stay, such as "jpeg" and "JPG" for a JPEG head, "mkv" for WebM and "mov" for isom, and
// unknown contents are left alone. When the contents are of the other kind, the row's kind changes
// too, as with "clip.mp4" becoming an image. That gives 6 renames.
TEST_F(RepairExtensions, RenamesFilesWhoseContentsNameAnotherFormat) {
    struct Case {
        const char* name;
        const std::string& contents;
        const char* stored_kind;
        const char* result;  // the name afterwards
        const char* kind;    // the row's kind afterwards
    } cases[] = {
        {"a.png", kJpeg, "image", "a.jpg", "image"},
        {"b.jpeg", kJpeg, "image", "b.jpeg", "image"},
        {"c.JPG", kJpeg, "image", "c.JPG", "image"},
        {"d.mp4", kWebm, "video", "d.webm", "video"},
        {"e.mkv", kWebm, "video", "e.mkv", "video"},
        {"f.webm", kMatroska, "video", "f.webm", "video"},
        {"g.m4v", kQuickTime, "video", "g.m4v", "video"},
        {"h.mov", kIsom, "video", "h.mov", "video"},
        {"i.avi", kIsom, "video", "i.mp4", "video"},
        {"j.gif", kUnknown, "image", "j.gif", "image"},
        {"clip.mp4", kJpeg, "video", "clip.jpg", "image"},
        {"k.JPG", kPng, "image", "k.png", "image"},
        {"sub/l.webp", kMatroska, "image", "sub/l.mkv", "video"},
    };
    std::vector<std::int64_t> ids;
    for (const auto& c : cases) ids.push_back(add(c.name, c.contents, c.stored_kind));

    FakeProgress progress;
    const auto outcome = fix(progress);
    ASSERT_TRUE(outcome) << outcome.error().message();
    EXPECT_EQ(*outcome, (Outcome{6, 0, false}));
    ASSERT_EQ(progress.reports.size(), std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[i];
        // There is one report per row in insertion order: processed counts from 1, the total is
        // the row count, and current is the path before renaming.
        EXPECT_EQ(progress.reports[i], (FakeProgress::Report{i + 1, std::size(cases), path(c.name)}));
        EXPECT_EQ(row(ids[i]), (Catalogue::Row{ids[i], path(c.result), c.kind})) << c.name;
        EXPECT_EQ(read_whole(path(c.result)), c.contents) << c.name;
        if (std::string_view(c.name) != c.result) {
            EXPECT_FALSE(fs::exists(path(c.name))) << c.name;
        }
    }
}

// AVIF and HEIC images are ISO base media files too; they once came out named ".mp4" and
// were catalogued as videos by the next scan.
TEST_F(RepairExtensions, ImagesInIsoBoxesAreLeftAlone) {
    // Real AVIF and HEIC files are made with ImageMagick. Without it, the test fails rather than
    // skips. Only the isom video row is renamed, so the count is 1.
    TempFolder made;
    const std::string command = "cd '" + made.path().string() +
                                "' && convert -size 64x48 xc:red out.avif && convert -size 64x48 xc:red out.heic";
    ASSERT_EQ(std::system(command.c_str()), 0) << "the tests need imagemagick with HEIF support";
    const auto avif = add("photo.jpg", read_whole(made / "out.avif"));
    const auto heic = add("IMG_0001.png", read_whole(made / "out.heic"));
    const auto video = add("clip.avi", kIsom, "video");

    FakeProgress progress;
    EXPECT_EQ(fix(progress), (Outcome{1, 0, false}));
    EXPECT_EQ(row(avif), (Catalogue::Row{avif, path("photo.jpg"), "image"}));
    EXPECT_EQ(row(heic), (Catalogue::Row{heic, path("IMG_0001.png"), "image"}));
    EXPECT_EQ(row(video).path, path("clip.mp4"));
}

TEST_F(RepairExtensions, TakesAFreeNameBesideAnExistingFile) {
    auto& log = quorvane_test::log_capture();
    catalogue.files().write("photo.jpg", "someone else's");
    const auto id = add("photo.png", kJpeg);
    // Cleared after setup, so only the job's own lines are counted.
    log.clear();
    FakeProgress progress;
    EXPECT_EQ(fix(progress), (Outcome{1, 0, false}));
    EXPECT_EQ(row(id), (Catalogue::Row{id, path("photo (1).jpg"), "image"}));
    EXPECT_EQ(read_whole(path("photo.jpg")), "someone else's");
    const auto lines = log.lines("quorvane_lib::maintenance::repair");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].level, quorvane_lib::logging::Level::Info);
    // A single Info line names the old path and the new one, and the new one is the numbered name.
    EXPECT_EQ(lines[0].message, "已修复扩展名：" + path("photo.png") + " → " + path("photo (1).jpg"));
}

TEST_F(RepairExtensions, AFileGoneSinceTheScanIsPassedOver) {
    const auto id = add("gone.png", kJpeg);
    fs::remove(path("gone.png"));
    FakeProgress progress;
    // A file missing since the scan is neither renamed nor counted as a failure, but it still gets
    // its progress report.
    EXPECT_EQ(fix(progress), (Outcome{0, 0, false}));
    EXPECT_EQ(row(id).path, path("gone.png"));
    EXPECT_EQ(progress.reports.size(), 1u);
}

TEST_F(RepairExtensions, ARenameThatFailsIsCountedAndLogged) {
    auto& log = quorvane_test::log_capture();
    // "<251 x a> (1).jpg" is longer than a file name may be.
    const std::string stem(251, 'a');
    // "<251 x a>.jpg" is 255 bytes and is taken, so the only candidate left is the numbered one.
    catalogue.files().write(stem + ".jpg", "taken");
    const auto id = add(stem + ".png", kJpeg);
    const auto fine = add("fine.png", kJpeg);
    log.clear();
    FakeProgress progress;
    // The failure is counted and the job goes on to rename "fine.png". The Warn line comes first
    // and ends with the system's error text.
    EXPECT_EQ(fix(progress), (Outcome{1, 1, false}));
    EXPECT_EQ(row(id).path, path(stem + ".png"));
    EXPECT_EQ(row(fine).path, path("fine.jpg"));
    const auto lines = log.lines("quorvane_lib::maintenance::repair");
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].level, quorvane_lib::logging::Level::Warn);
    EXPECT_EQ(lines[0].message, "修复扩展名失败 " + path(stem + ".png") + "：File name too long");
}

TEST_F(RepairExtensions, CancellingKeepsTheRenamesDone) {
    const auto first = add("1.png", kJpeg);
    const auto second = add("2.png", kJpeg);
    FakeProgress progress;
    // Cancelled once one report has been made: the first file is renamed, the second is not
    // touched, and the Outcome says cancelled.
    progress.cancel_after = 1;
    EXPECT_EQ(fix(progress), (Outcome{1, 0, true}));
    EXPECT_EQ(row(first).path, path("1.jpg"));
    EXPECT_EQ(row(second).path, path("2.png"));

    FakeProgress empty;
    catalogue.exec("DELETE FROM media");
    // An empty catalogue makes no report and is not cancelled.
    EXPECT_EQ(fix(empty), (Outcome{0, 0, false}));
    EXPECT_TRUE(empty.reports.empty());
}

// photo.jpg was deleted after the scan, but its row remains: the new name is free on disk,
// so that row is stale and gives way; the renamed file's row follows it and the job goes on.
TEST_F(RepairExtensions, AStaleRowHoldingTheNewPathGivesWay) {
    struct Case {
        const char* what;
        bool stale_row_first;
    } cases[] = {{"stale row visited first", true}, {"stale row visited later", false}};
    for (const auto& c : cases) {
        // Rows and files are cleared for each case, because the fixture lives across the loop.
        catalogue.exec("DELETE FROM media");
        for (const auto* name : {"photo.jpg", "photo.png", "later.png", "later.jpg"}) fs::remove(path(name));
        std::int64_t stale = 0;
        // The order of insertion decides whether the stale row is visited before or after
        // "photo.png".
        if (c.stale_row_first) stale = add("photo.jpg", kJpeg);
        const auto id = add("photo.png", kJpeg);
        if (!c.stale_row_first) stale = add("photo.jpg", kJpeg);
        fs::remove(path("photo.jpg"));
        const auto later = add("later.png", kJpeg);
        FakeProgress progress;
        const auto outcome = fix(progress);
        ASSERT_TRUE(outcome) << c.what << ": " << outcome.error().message();
        EXPECT_EQ(*outcome, (Outcome{2, 0, false})) << c.what;
        const auto rows = catalogue.rows();
        ASSERT_EQ(rows.size(), 2u) << c.what;
        EXPECT_EQ(row(id).path, path("photo.jpg")) << c.what;
        EXPECT_EQ(row(later).path, path("later.jpg")) << c.what;
        EXPECT_EQ(row(stale).id, 0) << c.what;  // gone
        EXPECT_TRUE(fs::exists(path("photo.jpg"))) << c.what;
        EXPECT_TRUE(fs::exists(path("later.jpg"))) << c.what;
    }
}

}  // namespace
