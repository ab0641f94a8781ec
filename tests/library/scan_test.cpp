/*
 * Drives scan::scan_folder directly against a test catalogue built over temporary directories. It
 * covers which files are chosen, how rows are added, updated, removed or left as they are on a
 * rescan, saving in batches of 200, cancellation, and directories that cannot be listed.
 * RecordingObserver collects the running file count and batch saves, can request cancellation, and
 * can act after a chosen file. Some tests pass their own ListDirectory, which fails for one path
 * or adds an entry, to make listing errors happen on demand. Warnings under
 * "quorvane_lib::library::scan" are checked for level and exact text.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <functional>

#include "i18n/locale.hpp"
#include "library/catalogue.hpp"
#include "library/folders.hpp"
#include "library/media_files.hpp"
#include "library/scan.hpp"
#include "support/log_capture.hpp"
#include "text/utf8.hpp"

namespace quorvane_lib::library {
namespace {

namespace fs = std::filesystem;
using scan::ScanCounts;
using testing::Catalogue;
using testing::gif_bytes;
using testing::png_bytes;
using testing::write_file;

// Records what the scan told its job; can stop it or act after a given file.
struct RecordingObserver : scan::ScanObserver {
    // The running count passed with each on_file call, for example 1, 2, 3, 4 for four files.
    std::vector<std::uint64_t> files;
    int batches = 0;
    std::function<void(std::uint64_t)> after_file;
    // UINT64_MAX means never cancel. Otherwise cancelled() turns true once that many files have
    // been reported.
    std::uint64_t cancel_after = UINT64_MAX;

    void on_file(std::uint64_t count) override {
        files.push_back(count);
        if (after_file) after_file(count);
    }
    void on_batch_saved() override { ++batches; }
    // Cancellation becomes visible only when the scan calls this.
    bool cancelled() override { return files.size() >= cancel_after; }
};

struct Row {
    std::string kind;
    std::int64_t width;
    std::int64_t height;
    std::int64_t size;
    std::int64_t modified_at;
    friend bool operator==(const Row&, const Row&) = default;
};

class ScanTest : public ::testing::Test {
protected:
    void SetUp() override {
        i18n::set_current(i18n::Locale::En);
        quorvane_test::log_capture().clear();
        // The scanned root is a "media" subdirectory, so the temporary tree can hold files and
        // link targets outside the folder.
        root = fs::canonical(tree.path()) / "media";
        fs::create_directory(root);
        folder = catalogue.add_folder(root.string());
    }

    // The real directory listing is used unless a test supplies another.
    Result<ScanCounts> run(RecordingObserver& observer, const scan::ListDirectory& lister = scan::list_directory) {
        return scan::scan_folder(catalogue.db(), folder, root.string(), observer, lister);
    }
    Result<ScanCounts> run() {
        RecordingObserver observer;
        return run(observer);
    }

    std::map<std::string, Row> rows() {
        auto read = catalogue.db().read([](db::Connection& c) -> Result<std::map<std::string, Row>> {
            auto s = c.prepare("SELECT path, kind, width, height, size, modified_at FROM media");
            if (!s) return fail(s.error());
            std::map<std::string, Row> out;
            while (*s->step())
                out[fs::path(*s->column_text(0)).filename().string()] = Row{*s->column_text(1), *s->column_int(2), *s->column_int(3), *s->column_int(4), *s->column_int(5)};
            return out;
        });
        EXPECT_TRUE(read);
        return read.value_or(std::map<std::string, Row>{});
    }
    std::size_t row_count() { return static_cast<std::size_t>(catalogue.count("SELECT COUNT(*) FROM media")); }

    static void set_mtime(const fs::path& path, std::int64_t seconds) {
        // Access and modification times are both set to whole seconds. A negative value gives a
        // time before 1970.
        const struct timespec times[2] = {{seconds, 0}, {seconds, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
    }

    Catalogue catalogue;
    quorvane_test::TempDir tree;
    fs::path root;
    std::int64_t folder = 0;
};

TEST_F(ScanTest, SelectsMediaByExtensionAndProbesByContents) {
    write_file(root / "a.JPG", png_bytes(640, 480));  // PNG data behind a JPEG name
    write_file(root / "sub" / "deeper" / "b.gif", gif_bytes(32, 16));
    write_file(root / "clip.mp4", "not really a video");
    write_file(root / "notes.txt", png_bytes(1, 1));
    write_file(root / "movie", png_bytes(1, 1));
    write_file(root / ".x.jpg", png_bytes(1, 1));
    write_file(root / ".cache" / "c.png", png_bytes(1, 1));
    write_file(tree / "outside.png", png_bytes(1, 1));
    fs::create_symlink(tree / "outside.png", root / "link.png");
    fs::create_directory_symlink(tree.path(), root / "linkdir");
    const std::string bad_name = "bad\xff.png";
    write_file(root / bad_name, png_bytes(1, 1));
    ::mkfifo((root / "pipe.png").c_str(), 0600);

    // Three files qualify: a.JPG (extension case ignored, contents probed as PNG),
    // sub/deeper/b.gif, and clip.mp4. The text file, the name without extension, hidden files and
    // directories, symlinks to files and directories, the non-UTF-8 name and the FIFO are all left
    // out.
    auto counts = run();
    ASSERT_TRUE(counts) << counts.error().message();
    EXPECT_EQ(*counts, (ScanCounts{3, 0, 0, 0}));
    const auto stored = rows();
    ASSERT_EQ(stored.size(), 3u);
    EXPECT_EQ(stored.at("a.JPG").kind, "image");
    EXPECT_EQ(stored.at("a.JPG").width, 640);
    EXPECT_EQ(stored.at("a.JPG").height, 480);
    EXPECT_EQ(stored.at("b.gif").width, 32);
    // A file whose headers say nothing is stored all the same, without dimensions.
    EXPECT_EQ(stored.at("clip.mp4"), (Row{"video", 0, 0, 18, stored.at("clip.mp4").modified_at}));
}

// A still image in ISO boxes behind a video's name is not a video we could play.
TEST_F(ScanTest, ImagesInIsoBoxesNamedAsVideosAreNotCatalogued) {
    // Builds an ISO ftyp box: a big-endian size that fits in the last of its four bytes (16 plus 4
    // per compatible brand, so two brands give 24), then "ftyp", the major brand, a zero minor
    // version and the brands, followed by 16 zero bytes.
    const auto ftyp = [](std::string major, std::vector<std::string> compatible) {
        std::string box = std::string("\0\0\0", 3) + static_cast<char>(16 + 4 * compatible.size()) + "ftyp" + major;
        box += std::string(4, '\0');  // minor version
        for (const auto& brand : compatible) box += brand;
        return box + std::string(16, '\0');
    };
    write_file(root / "photo.mp4", ftyp("heic", {"mif1", "heic"}));
    write_file(root / "still.m4v", ftyp("avif", {"avif", "mif1", "miaf"}));
    write_file(root / "sequence.mov", ftyp("avis", {"avis", "msf1"}));
    write_file(root / "clip.mp4", ftyp("isom", {"isom", "mp42"}));
    // Catalogued as a video before, since rewritten as a HEIC photo: its row goes.
    write_file(root / "was.mp4", ftyp("heic", {"mif1"}));
    // A video row left over from earlier, whose file now holds a HEIC image.
    catalogue.add_media(folder, (root / "was.mp4").string(), "video", 1);

    RecordingObserver observer;
    auto counts = run(observer);
    ASSERT_TRUE(counts) << counts.error().message();
    // Only clip.mp4 is added. was.mp4 loses its row, and the three still images are neither
    // counted nor stored, so the observer hears one file.
    EXPECT_EQ(*counts, (ScanCounts{1, 0, 1, 0}));
    EXPECT_EQ(observer.files, (std::vector<std::uint64_t>{1}));
    const auto stored = rows();
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored.begin()->first, "clip.mp4");
    EXPECT_EQ(stored.begin()->second.kind, "video");
}

TEST_F(ScanTest, DirectoriesWhoseNamesAreNotTextAreSkippedWithOneWarnEach) {
    // One name has a lone 0xff byte; the other has a lead byte followed by a byte that cannot
    // continue it.
    const std::string bad_one = "raw\xff";
    const std::string bad_two = "raw\xc3\x28";
    write_file(root / bad_one / "a.png", png_bytes(1, 1));
    write_file(root / bad_one / "deeper" / "b.png", png_bytes(1, 1));
    write_file(root / "ok" / bad_two / "c.png", png_bytes(1, 1));
    write_file(root / "ok" / "d.png", png_bytes(1, 1));

    auto counts = run();
    ASSERT_TRUE(counts) << counts.error().message();
    // Only d.png is stored. Nothing under a bad directory is visited, including deeper/b.png, so
    // there is one warning per bad directory rather than per file.
    EXPECT_EQ(*counts, (ScanCounts{1, 0, 0, 0}));
    EXPECT_EQ(rows().count("d.png"), 1u);
    const auto lines = quorvane_test::log_capture().lines("quorvane_lib::library::scan");
    ASSERT_EQ(lines.size(), 2u);
    for (const auto& line : lines) {
        EXPECT_EQ(line.level, logging::Level::Warn);
        EXPECT_TRUE(line.message.starts_with("跳过名称不是有效 UTF-8 的文件夹 ")) << line.message;
        // The warning stays valid UTF-8 although the path it names is not.
        EXPECT_TRUE(text::utf8::is_valid(line.message)) << line.message;
    }
}

TEST_F(ScanTest, RescanComparesSizeAndTime) {
    write_file(root / "same.png", png_bytes(10, 10));
    write_file(root / "touched.png", png_bytes(10, 10));
    write_file(root / "resized.png", png_bytes(10, 10));
    write_file(root / "old.png", png_bytes(10, 10));
    // The stored modified_at is in milliseconds, so 1'000'000 seconds are saved as 1'000'000'000.
    for (const char* name : {"same.png", "touched.png", "resized.png"}) set_mtime(root / name, 1'000'000);
    set_mtime(root / "old.png", -5);
    ASSERT_TRUE(run());
    EXPECT_EQ(rows().at("same.png").modified_at, 1'000'000'000);
    EXPECT_EQ(rows().at("old.png").modified_at, 0);  // before 1970

    write_file(root / "touched.png", png_bytes(20, 30));  // same size, new time
    set_mtime(root / "touched.png", 2'000'000);
    write_file(root / "resized.png", png_bytes(40, 50) + "tail");
    set_mtime(root / "resized.png", 1'000'000);  // same time, new size
    fs::remove(root / "old.png");
    write_file(root / "new.png", png_bytes(1, 2));

    RecordingObserver observer;
    auto counts = run(observer);
    ASSERT_TRUE(counts);
    // One added (new.png), two updated (touched and resized), one removed (old.png) and one
    // unchanged (same.png).
    EXPECT_EQ(*counts, (ScanCounts{1, 2, 1, 1}));
    const auto stored = rows();
    EXPECT_EQ(stored.at("touched.png").width, 20);
    EXPECT_EQ(stored.at("touched.png").modified_at, 2'000'000'000);
    EXPECT_EQ(stored.at("resized.png").width, 40);
    EXPECT_FALSE(stored.contains("old.png"));
    // The unchanged file is reported too: four files exist on disk, so the count runs 1 to 4.
    EXPECT_EQ(observer.files, (std::vector<std::uint64_t>{1, 2, 3, 4}));
    EXPECT_EQ(observer.batches, 2);  // one batch, one deletion
}

TEST_F(ScanTest, SavesInBatchesOf200) {
    // 450 files spread over three subdirectories.
    for (int i = 0; i < 450; ++i) write_file(root / ("d" + std::to_string(i % 3)) / (std::to_string(i) + ".png"), png_bytes(1, 1));
    std::vector<std::size_t> rows_at_batch;
    struct Counting : RecordingObserver {
        std::function<void()> on_saved;
        void on_batch_saved() override {
            RecordingObserver::on_batch_saved();
            on_saved();
        }
    } observer;
    observer.on_saved = [&] { rows_at_batch.push_back(row_count()); };
    auto counts = run(observer);
    ASSERT_TRUE(counts);
    EXPECT_EQ(counts->added, 450u);
    // At each save the rows are already readable by a separate read: 200, then 400, then the last
    // 50.
    EXPECT_EQ(rows_at_batch, (std::vector<std::size_t>{200, 400, 450}));
    EXPECT_EQ(observer.files.size(), 450u);
    EXPECT_EQ(observer.files.back(), 450u);
}

TEST_F(ScanTest, CancelledScanSavesWhatItFoundAndRemovesNothing) {
    for (int d = 0; d < 4; ++d)
        for (int i = 0; i < 5; ++i) write_file(root / ("d" + std::to_string(d)) / (std::to_string(i) + ".png"), png_bytes(1, 1));
    // A row whose file does not exist; a full scan would remove it.
    catalogue.add_media(folder, (root / "gone.png").string(), "image", 1);

    RecordingObserver observer;
    observer.cancel_after = 7;  // noticed before the next directory
    auto counts = run(observer);
    ASSERT_TRUE(counts);
    // Cancellation is checked between directories: the directory under way when the 7th file is
    // reported is finished, giving two whole directories of five.
    EXPECT_EQ(counts->added, 10u);  // two whole directories
    EXPECT_EQ(counts->removed, 0u);
    // The ten new rows plus gone.png, which a cancelled scan does not remove.
    EXPECT_EQ(row_count(), 11u);
    EXPECT_TRUE(rows().contains("gone.png"));
}

TEST_F(ScanTest, MissingRootKeepsItsRows) {
    catalogue.add_media(folder, (root / "a.png").string(), "image", 1);
    fs::remove_all(root);
    RecordingObserver observer;
    auto counts = run(observer);
    ASSERT_TRUE(counts);
    // A missing root gives zero counts and saves no batch, and the existing row is kept.
    EXPECT_EQ(*counts, ScanCounts{});
    EXPECT_EQ(row_count(), 1u);
    EXPECT_EQ(observer.batches, 0);
    const auto lines = quorvane_test::log_capture().lines("quorvane_lib::library::scan");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].level, logging::Level::Warn);
    EXPECT_EQ(lines[0].message, "素材目录 " + root.string() + " 当前无法访问，跳过扫描");
}

TEST_F(ScanTest, FolderRemovedDuringTheScanGetsNoRowsBack) {
    for (int i = 0; i < 250; ++i) write_file(root / (std::to_string(i) + ".png"), png_bytes(1, 1));
    RecordingObserver observer;
    // Removes the folder after file 210, which is after the first batch of 200 has been saved.
    // Those rows go with the folder, and the last 50 must not be written back.
    observer.after_file = [&](std::uint64_t count) {
        if (count != 210) return;
        auto removed = catalogue.db().write([&](db::Connection& c) { return folders::remove(c, folder); });
        ASSERT_TRUE(removed);
    };
    auto counts = run(observer);
    ASSERT_TRUE(counts);
    EXPECT_EQ(row_count(), 0u);
}

// A folder that cannot be listed for a moment (no permission, an I/O error, a share waking
// up) has not lost its files; one that is no longer there has.
TEST_F(ScanTest, UnlistableDirectoryKeepsItsRowsUnlessItIsGone) {
    const fs::path locked = root / "locked";
    struct Case {
        const char* what;
        fs::path failing;                            // the directory whose listing fails
        std::function<void()> before_listing;        // what happens to it just before
        std::string error;                           // the error text the listing gives
        ScanCounts counts;
        std::vector<std::string> rows;
    } cases[] = {
        {"permission denied", locked, [] {}, "Permission denied", {0, 0, 0, 2}, {"a.png", "b.png", "c.png", "d.png"}},
        {"root unreadable", root, [] {}, "Input/output error", {0, 0, 0, 0}, {"a.png", "b.png", "c.png", "d.png"}},
        {"removed meanwhile", locked, [&] { fs::remove_all(locked); }, "No such file or directory", {0, 0, 2, 2},
         {"a.png", "d.png"}},
        {"replaced by a file", locked,
         [&] {
             fs::remove_all(locked);
             write_file(locked, "now a file");
         },
         "Not a directory", {0, 0, 2, 2}, {"a.png", "d.png"}},
    };
    for (const auto& c : cases) {
        // The tree is rebuilt for every case, and a first full scan stores all four rows as the
        // starting point.
        fs::remove_all(root);
        write_file(root / "keep" / "a.png", png_bytes(1, 1));
        write_file(locked / "b.png", png_bytes(1, 1));
        write_file(locked / "deeper" / "c.png", png_bytes(1, 1));
        // A sibling whose name starts like the failing folder's is no part of it.
        write_file(root / "locked2" / "d.png", png_bytes(1, 1));
        ASSERT_TRUE(run());
        ASSERT_EQ(row_count(), 4u) << c.what;
        quorvane_test::log_capture().clear();

        const scan::ListDirectory failing = [&](const std::string& dir, std::vector<scan::DirEntry>& entries,
                                                std::string& error) {
            // Only the exact failing path fails; every other directory is listed normally.
            if (dir != c.failing.string()) return scan::list_directory(dir, entries, error);
            // The case's change is made just before the failure, so the scan's follow-up sees the
            // directory as the case leaves it.
            c.before_listing();
            error = c.error;
            return false;
        };
        RecordingObserver observer;
        auto counts = run(observer, failing);
        ASSERT_TRUE(counts) << c.what;
        EXPECT_EQ(*counts, c.counts) << c.what;
        std::vector<std::string> names;
        for (const auto& [name, row] : rows()) names.push_back(name);
        EXPECT_EQ(names, c.rows) << c.what;
        const auto lines = quorvane_test::log_capture().lines("quorvane_lib::library::scan");
        ASSERT_EQ(lines.size(), 1u) << c.what;
        EXPECT_EQ(lines[0].level, logging::Level::Warn) << c.what;
        // The warning joins the failing path and the listing's error text.
        EXPECT_EQ(lines[0].message, "无法读取文件夹 " + c.failing.string() + "：" + c.error) << c.what;
    }
}

TEST_F(ScanTest, FileGoneBeforeItsMetadataIsNotCountedAndLosesItsRow) {
    write_file(root / "a.png", png_bytes(1, 1));
    catalogue.add_media(folder, (root / "ghost.png").string(), "image", 1);
    const scan::ListDirectory with_ghost = [](const std::string& dir, std::vector<scan::DirEntry>& entries,
                                              std::string& error) {
        if (!scan::list_directory(dir, entries, error)) return false;
        // Adds a regular-file entry with no file behind it, so reading its metadata fails.
        entries.push_back({"ghost.png", scan::DirEntry::Type::Regular});
        return true;
    };
    RecordingObserver observer;
    auto counts = run(observer, with_ghost);
    ASSERT_TRUE(counts);
    // a.png is added, ghost.png's row is removed, and the ghost is not reported as a file.
    EXPECT_EQ(*counts, (ScanCounts{1, 0, 1, 0}));
    EXPECT_EQ(observer.files, (std::vector<std::uint64_t>{1}));
}

}  // namespace
}  // namespace quorvane_lib::library
