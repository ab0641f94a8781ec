/*
 * Checks that the number of threads given to scan_folder changes nothing observable. Two
 * catalogues over the same tree, one scanned with a single thread and one with at least four, must
 * agree on counts, reported file numbers, row counts at each batch save, and every stored column
 * including ids. The comparison covers a first scan and a rescan after files are removed,
 * rewritten, retouched and added.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <string>
#include <vector>

#include "library/catalogue.hpp"
#include "library/media_files.hpp"
#include "library/scan.hpp"
#include "parallel/work_pool.hpp"

namespace quorvane_lib::library {
namespace {

namespace fs = std::filesystem;
using testing::Catalogue;
using testing::gif_bytes;
using testing::png_bytes;
using testing::write_file;

struct Heard : scan::ScanObserver {
    std::vector<std::uint64_t> files;
    std::vector<std::size_t> rows_at_batch;
    Catalogue* catalogue = nullptr;
    void on_file(std::uint64_t count) override { files.push_back(count); }
    void on_batch_saved() override {
        // The row count at each save, which shows where the batch boundaries fell.
        rows_at_batch.push_back(static_cast<std::size_t>(catalogue->count("SELECT COUNT(*) FROM media")));
    }
    bool cancelled() override { return false; }
};

// Every column of every row, ids included, in id order: the ids show the order rows were saved in.
std::vector<std::string> dump(Catalogue& catalogue) {
    // A null duration becomes -1 so rows compare as text, and ids are included so the order rows
    // were inserted in must also match.
    auto rows = catalogue.db().read([](db::Connection& c) -> Result<std::vector<std::string>> {
        auto s = c.prepare(
            "SELECT id, folder_id, path, kind, width, height, coalesce(duration_ms, -1), size, modified_at "
            "FROM media ORDER BY id");
        if (!s) return fail(s.error());
        std::vector<std::string> out;
        while (*s->step()) {
            std::string row = *s->column_text(2) + "|" + *s->column_text(3);
            for (int column : {0, 1, 4, 5, 6, 7, 8}) row += "|" + std::to_string(*s->column_int(column));
            out.push_back(std::move(row));
        }
        return out;
    });
    EXPECT_TRUE(rows);
    return rows.value_or(std::vector<std::string>{});
}

// A catalogue scanned with a given number of threads, and what its observer heard.
struct Scanned {
    explicit Scanned(const fs::path& root) : folder(catalogue.add_folder(root.string())) {
        // Each catalogue starts with a row whose file does not exist, which the first scan
        // removes.
        catalogue.add_media(folder, (root / "gone.png").string(), "image", 1);
    }
    void scan(const fs::path& root, unsigned threads) {
        Heard heard;
        heard.catalogue = &catalogue;
        // The last argument is the thread count.
        auto scanned = scan::scan_folder(catalogue.db(), folder, root.string(), heard, scan::list_directory, threads);
        ASSERT_TRUE(scanned) << scanned.error().message();
        counts.push_back(*scanned);
        files.push_back(heard.files);
        batches.push_back(heard.rows_at_batch);
    }

    Catalogue catalogue;
    std::int64_t folder;
    std::vector<scan::ScanCounts> counts;
    std::vector<std::vector<std::uint64_t>> files;
    std::vector<std::vector<std::size_t>> batches;
};

// The threads decide how fast a scan goes, never what it saves or in which order.
TEST(ScanThreads, OneThreadAndManyGiveTheSameCatalogue) {
    quorvane_test::TempDir dir;
    const fs::path root = fs::canonical(dir.path()) / "media";
    // Directories large enough to be split among threads, deep ones, and ones without media.
    for (int i = 0; i < 150; ++i) write_file(root / ("top" + std::to_string(i) + ".png"), png_bytes(i + 1, 7));
    for (int d = 0; d < 12; ++d) {
        // Albums 0, 3, 6 and 9 keep their files two levels down; the others use a single "set"
        // level.
        const fs::path sub = root / ("album" + std::to_string(d)) / (d % 3 == 0 ? "deeper/still" : "set");
        for (int i = 0; i < 17 + d; ++i) {
            const std::string name = std::to_string(i);
            write_file(sub / (name + ".gif"), gif_bytes(static_cast<std::uint16_t>(d + 1), static_cast<std::uint16_t>(i + 1)));
            write_file(sub / (name + ".JPG"), png_bytes(3, static_cast<std::uint32_t>(i + 2)));
            write_file(sub / (name + ".mp4"), "not a video " + name);
            // Text files carry image bytes but are not catalogued.
            write_file(sub / (name + ".txt"), png_bytes(1, 1));
        }
    }
    // A hidden file and a hidden directory, neither of which should add rows.
    write_file(root / "empty" / ".hidden.png", png_bytes(1, 1));
    write_file(root / ".cache" / "c.png", png_bytes(1, 1));

    // At least four threads, even on a machine with fewer cores.
    const unsigned many = std::max(4u, parallel::core_count());
    Scanned one(root);
    Scanned all(root);
    one.scan(root, 1);
    all.scan(root, many);

    // A second scan after changes: files touched, resized, removed and added.
    for (int i = 0; i < 150; i += 7) fs::remove(root / ("top" + std::to_string(i) + ".png"));
    for (int d = 0; d < 12; d += 2) {
        const fs::path sub = root / ("album" + std::to_string(d)) / (d % 3 == 0 ? "deeper/still" : "set");
        // The gif's size changes as well as its contents.
        write_file(sub / "3.gif", gif_bytes(99, 99) + "longer");
        const struct timespec times[2] = {{1'000'000, 0}, {1'000'000, 0}};
        // Only the modification time of 4.JPG changes.
        ASSERT_EQ(::utimensat(AT_FDCWD, (sub / "4.JPG").c_str(), times, 0), 0);
        write_file(sub / "new.png", png_bytes(5, 5));
    }
    one.scan(root, 1);
    all.scan(root, many);

    ASSERT_EQ(one.counts.size(), 2u);
    // Album d holds 17 + d files of each of three catalogued kinds (gif, JPG, mp4). Summing over d
    // = 0..11 gives 12*17 + 66 per kind, plus the 150 top-level files.
    EXPECT_EQ(one.counts[0].added, 150u + 3 * (12 * 17 + 66));
    // Only gone.png is removed.
    EXPECT_EQ(one.counts[0].removed, 1u);
    EXPECT_EQ(one.counts, all.counts);
    EXPECT_EQ(one.files, all.files);
    EXPECT_EQ(one.batches, all.batches);
    EXPECT_EQ(dump(one.catalogue), dump(all.catalogue));
}

}  // namespace
}  // namespace quorvane_lib::library
