// Pages of a catalogue of many rows: the first page, pages deep in the list (with and
// without a kind), and a random pick of 600, beside the plain OR form of the cursor
// condition measured on the same file.

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "db/db.hpp"
#include "db/transaction.hpp"
#include "library/query.hpp"

namespace {

using namespace quorvane_lib;
namespace fs = std::filesystem;

// Every failure in the benchmark ends here, printing the reason and exiting with status 1 rather
// than returning to the caller.
void check(bool ok, const std::string& what) {
    if (!ok) {
        fmt::print(stderr, "paging benchmark: {}\n", what);
        std::exit(1);
    }
}

// Median of runs of `work`, in milliseconds.
double median_ms(int runs, const std::function<void()>& work) {
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        const auto start = std::chrono::steady_clock::now();
        work();
        times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    // After sorting, the middle index is the median: with 51 runs it is index 25, the 26th of 51;
    // with an even count it takes the upper of the two middle values.
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

void fill(db::Db& db, std::int64_t rows) {
    auto filled = db.write([&](db::Connection& c) {
        return db::transaction(c, [&](db::Connection& w) -> Result<void> {
            // This is the fresh catalogue's first folder, which every media row below names as
            // folder 1.
            if (auto done = w.exec("INSERT INTO folders (path, added_at) VALUES ('/bench', 0)"); !done) return done;
            auto insert = w.prepare(
                "INSERT INTO media (folder_id, path, kind, width, height, duration_ms, size, modified_at) "
                "VALUES (1, ?1, ?2, 640, 480, NULL, 1000, ?3)");
            if (!insert) return fail(insert.error());
            // A fixed seed gives the same spread of times on every run with the same row count.
            std::mt19937_64 random(42);
            for (std::int64_t i = 0; i < rows; ++i) {
                // Resetting lets the one prepared statement be bound and run again for each row.
                insert->reset();
                // Paths are padded to seven digits, so they stay distinct and sort in insertion
                // order up to 10,000,000 rows.
                insert->bind_text(1, fmt::format("/bench/{:07}.jpg", i));
                // Rows 0, 4, 8, … are videos, so there are (rows + 3) / 4 of them; for example, 10
                // rows give 3 videos. This is the count main works out.
                insert->bind_text(2, i % 4 == 0 ? "video" : "image");
                // Times in a range narrower than the row count, so many rows share one.
                insert->bind_int(3, static_cast<std::int64_t>(random() % static_cast<std::uint64_t>(rows / 3 + 1)));
                if (auto ran = insert->run(); !ran) return ran;
            }
            return {};
        });
    });
    check(filled.has_value(), "filling the catalogue failed");
}

// The cursor at a depth: the last item of the page that ends there.
library::MediaCursor cursor_at(db::Db& db, std::optional<library::MediaKind> kind, std::int64_t depth) {
    auto found = db.read([&](db::Connection& c) -> Result<library::MediaCursor> {
        // Depth d reads the row at OFFSET d - 1, the d-th in page order; depth 0 is clamped to
        // offset 0. Any kind given filters to videos, and the callers only pass Video.
        auto s = c.prepare(fmt::format("SELECT modified_at, id FROM media {} ORDER BY modified_at DESC, id DESC "
                                       "LIMIT 1 OFFSET {}",
                                       kind ? "WHERE kind = 'video'" : "", std::max<std::int64_t>(depth - 1, 0)));
        if (!s) return fail(s.error());
        auto stepped = s->step();
        // This fails both when stepping errs and when the offset lies past the last row.
        if (!stepped || !*stepped) return fail(AppErrorCode::Internal, "no row at that depth");
        return library::MediaCursor{*s->column_int(0), *s->column_int(1)};
    });
    check(found.has_value(), "no row at the depth asked for");
    return *found;
}

double page_ms(db::Db& db, const library::MediaPageQuery& query) {
    // Each of the 51 runs must return a full page of 200 items, or the program exits.
    return median_ms(51, [&] {
        auto page = db.read([&](db::Connection& c) { return library::query::page(c, query); });
        check(page && page->items.size() == 200, "a page did not come back full");
    });
}

// The same page with "(modified_at < ? OR (modified_at = ? AND id < ?))", for comparison.
double or_page_ms(db::Db& db, const library::MediaCursor& cursor) {
    return median_ms(11, [&] {
        auto rows = db.read([&](db::Connection& c) -> Result<int> {
            auto s = c.prepare(
                "SELECT id, path, kind, width, height, duration_ms, size, modified_at FROM media "
                "WHERE (modified_at < ? OR (modified_at = ? AND id < ?)) ORDER BY modified_at DESC, id DESC LIMIT 201");
            if (!s) return fail(s.error());
            s->bind_int(1, cursor.modified_at);
            s->bind_int(2, cursor.modified_at);
            s->bind_int(3, cursor.id);
            int n = 0;
            while (*s->step()) ++n;
            return n;
        });
        check(rows && *rows == 201, "the OR page did not come back full");
    });
}

}  // namespace

int main(int argc, char** argv) {
    const std::int64_t rows = argc > 1 ? std::atoll(argv[1]) : 1'000'000;
    // The floor keeps every depth valid. For example, with 4,000 rows there are 1,000 videos, and
    // the deep video depth is min(990, 799) = 799.
    check(rows >= 4000, "give at least 4000 rows");
    const fs::path dir = fs::temp_directory_path() / fmt::format("quorvane-bench-paging-{}", rows);
    // Clearing a folder left by an earlier run of the same size means filling starts on an empty
    // catalogue.
    fs::remove_all(dir);
    fs::create_directories(dir);
    auto opened = db::Db::open(dir / "library.sqlite3");
    check(opened.has_value(), "cannot open the catalogue");
    db::Db& db = *opened;

    const auto fill_start = std::chrono::steady_clock::now();
    fill(db, rows);
    fmt::print("filled {} rows in {:.0f} ms\n", rows,
               std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - fill_start).count());

    // Depths at 50 % and 99 % of the list, leaving at least one full page after them.
    const auto depth = [](std::int64_t total, int percent) { return std::min(total * percent / 100, total - 201); };
    const std::int64_t videos = (rows + 3) / 4;
    const std::int64_t middle = depth(rows, 50);
    const std::int64_t deep = depth(rows, 99);
    const std::int64_t middle_kind = depth(videos, 50);
    const std::int64_t deep_kind = depth(videos, 99);
    const auto video = std::optional(library::MediaKind::Video);
    // The deep cursors are found once because both the cursor page and the OR comparison use them.
    const auto deep_cursor = cursor_at(db, std::nullopt, deep);
    const auto deep_kind_cursor = cursor_at(db, video, deep_kind);

    const double first_ms = page_ms(db, {std::nullopt, std::nullopt, 200});
    // Every row sorts before a cursor of INT64_MAX, so this fetches the first page through the
    // cursor condition instead of the plain first-page path.
    const double top_ms = page_ms(db, {std::nullopt, library::MediaCursor{INT64_MAX, INT64_MAX}, 200});
    const double middle_ms = page_ms(db, {std::nullopt, cursor_at(db, std::nullopt, middle), 200});
    const double deep_ms = page_ms(db, {std::nullopt, deep_cursor, 200});
    const double first_kind_ms = page_ms(db, {video, std::nullopt, 200});
    const double middle_kind_ms = page_ms(db, {video, cursor_at(db, video, middle_kind), 200});
    const double deep_kind_ms = page_ms(db, {video, deep_kind_cursor, 200});
    const double or_deep_ms = or_page_ms(db, deep_cursor);
    const double random600_ms = median_ms(11, [&] {
        auto picked = db.read([&](db::Connection& c) { return library::query::random(c, library::MediaKind::Image, 600); });
        check(picked && picked->size() == 600, "random did not pick 600");
    });

    fmt::print("first page (with the total)            {:8.3f} ms\n", first_ms);
    fmt::print("page at depth 0 by cursor              {:8.3f} ms\n", top_ms);
    fmt::print("page at depth {:<9}                {:8.3f} ms\n", middle, middle_ms);
    fmt::print("page at depth {:<9}                {:8.3f} ms\n", deep, deep_ms);
    fmt::print("videos: first page (with the total)    {:8.3f} ms\n", first_kind_ms);
    fmt::print("videos: page at depth {:<9}        {:8.3f} ms\n", middle_kind, middle_kind_ms);
    fmt::print("videos: page at depth {:<9}        {:8.3f} ms\n", deep_kind, deep_kind_ms);
    // The ratio divides by the cursor page at the same depth, so a figure above 1 means the OR
    // form is slower.
    fmt::print("peer: OR cursor condition at depth {:<9} {:8.3f} ms ({:.0f}x the row value)\n", deep, or_deep_ms,
               or_deep_ms / deep_ms);
    fmt::print("random 600 images                      {:8.3f} ms\n", random600_ms);
    // The whole summary is kept on one line starting with "result:", so that it can be picked out
    // of the output. deep_ratio compares the deep page with the first page.
    fmt::print("result: rows={} first_ms={:.3f} deep_ms={:.3f} deep_kind_ms={:.3f} random600_ms={:.3f} deep_ratio={:.2f} "
               "top_ms={:.3f} or_deep_ms={:.3f}\n",
               rows, first_ms, deep_ms, deep_kind_ms, random600_ms, deep_ms / first_ms, top_ms, or_deep_ms);
    // The temporary catalogue is removed only on success; a failure exits in check and leaves it
    // for the next run to clear.
    fs::remove_all(dir);
    return 0;
}
