/*
 * Tests for the library query functions against a test Catalogue, with each query run inside
 * catalogue.db().read. They cover paging newest first by (modified_at, id) with an optional kind
 * filter, page size limits, cursors and totals, and the JSON of an empty page. They also cover row
 * mapping, random picks and path lookup. PagingTest stores 1,201 rows and builds the expected
 * order by sorting those rows in memory.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "i18n/locale.hpp"
#include "library/catalogue.hpp"
#include "library/query.hpp"

namespace quorvane_lib::library {
namespace {

using testing::Catalogue;

class QueryTest : public ::testing::Test {
protected:
    // English is set so the NotFound message checked in PathOf is compared as English text.
    void SetUp() override { i18n::set_current(i18n::Locale::En); }

    Result<MediaPage> page(const MediaPageQuery& q) {
        return catalogue.db().read([&](db::Connection& c) { return query::page(c, q); });
    }
    Result<std::vector<MediaItem>> random(std::optional<MediaKind> kind, std::uint32_t count) {
        return catalogue.db().read([&](db::Connection& c) { return query::random(c, kind, count); });
    }

    Catalogue catalogue;
};

// 1,201 rows with three rows per modification time, kinds mixed, inserted out of order.
class PagingTest : public QueryTest {
protected:
    void SetUp() override {
        QueryTest::SetUp();
        const auto folder = catalogue.add_folder("/m");
        for (int i = 0; i < 1201; ++i) {
            // 7919 and 1201 share no factor, so i * 7919 mod 1201 reaches each number once. For
            // example, i = 1 gives 7919 - 6 * 1201 = 713.
            const int n = (i * 7919) % 1201;  // a permutation of 0..1200
            // Every fifth number is a video. n / 3 gives three numbers the same time, except time
            // 400, which only n = 1200 has.
            catalogue.add_media(folder, "/m/" + std::to_string(n), n % 5 == 0 ? "video" : "image", n / 3);
        }
        auto all = catalogue.db().read([](db::Connection& c) -> Result<std::vector<MediaItem>> {
            auto s = c.prepare("SELECT id, path, kind, width, height, duration_ms, size, modified_at FROM media");
            if (!s) return fail(s.error());
            std::vector<MediaItem> items;
            while (*s->step()) items.push_back(*query::media_item_from_row(*s));
            return items;
        });
        ASSERT_TRUE(all);
        expected_ = *all;
        // Newest first, then highest id first within a time: the order the pages must follow.
        std::sort(expected_.begin(), expected_.end(), [](const MediaItem& a, const MediaItem& b) {
            return std::pair(a.modified_at, a.id) > std::pair(b.modified_at, b.id);
        });
    }

    std::vector<MediaItem> expected(std::optional<MediaKind> kind) const {
        std::vector<MediaItem> out;
        for (const auto& item : expected_)
            if (!kind || item.kind == *kind) out.push_back(item);
        return out;
    }

    std::vector<MediaItem> expected_;
};

TEST_F(PagingTest, PagesConcatenateToTheFullOrderedList) {
    for (const std::optional<MediaKind> kind : {std::optional<MediaKind>(), std::optional(MediaKind::Video)}) {
        for (const std::uint32_t size : {1u, 7u, 200u, 500u}) {
            SCOPED_TRACE(::testing::Message() << "kind " << (kind ? wire_name(*kind) : "any") << " size " << size);
            const auto want = expected(kind);
            std::vector<MediaItem> got;
            MediaPageQuery query{kind, std::nullopt, size};
            // The cap stops a cursor that never ends. Size 1 needs 1,201 pages, well under it.
            for (int pages = 0;; ++pages) {
                ASSERT_LT(pages, 2000);
                auto result = page(query);
                ASSERT_TRUE(result) << result.error().message();
                EXPECT_LE(result->items.size(), size);
                // The total comes with the first page only.
                EXPECT_EQ(result->total, pages == 0 ? std::optional<std::uint64_t>(want.size()) : std::nullopt);
                got.insert(got.end(), result->items.begin(), result->items.end());
                if (!result->next_cursor) break;
                // A next cursor is the last item's (modified_at, id), and only a full page carries
                // one.
                EXPECT_EQ(*result->next_cursor, (MediaCursor{got.back().modified_at, got.back().id}));
                EXPECT_EQ(result->items.size(), size);
                query.cursor = result->next_cursor;
            }
            EXPECT_EQ(got, want);
        }
    }
}

TEST_F(PagingTest, PageSizeClamps) {
    struct Case {
        std::optional<std::uint32_t> limit;
        std::size_t items;
    } cases[] = {{std::nullopt, 200}, {0, 1}, {1, 1}, {500, 500}, {501, 500}, {4294967295u, 500}};
    // No limit gives 200 items. A limit of 0 is raised to 1, and anything over 500 is cut to 500,
    // even the largest uint32.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.limit.value_or(-1));
        auto result = page({std::nullopt, std::nullopt, c.limit});
        ASSERT_TRUE(result);
        EXPECT_EQ(result->items.size(), c.items);
    }
}

TEST_F(PagingTest, CursorContinuesWithinATie) {
    // The three rows of one time: a cursor on the middle one continues with the lowest id of that time.
    const auto want = expected(std::nullopt);
    // The lone row at time 400 is index 0, and the groups of three start at 1, 4, …, 301, so
    // indices 301 to 303 share one time.
    const MediaItem& middle = want[302];
    ASSERT_EQ(want[301].modified_at, middle.modified_at);
    ASSERT_EQ(want[303].modified_at, middle.modified_at);
    auto result = page({std::nullopt, MediaCursor{middle.modified_at, middle.id}, 2});
    ASSERT_TRUE(result);
    // After the cursor come the lowest id of that time, then the first row of the next older time.
    EXPECT_EQ(result->items, (std::vector<MediaItem>{want[303], want[304]}));
    // A page requested with a cursor carries no total.
    EXPECT_EQ(result->total, std::nullopt);
}

TEST_F(QueryTest, ExactPageSizeGivesNoNextCursor) {
    const auto folder = catalogue.add_folder("/m");
    // Rows 0 to 6 are videos and row 7 is the only image. So limit 7 fits all videos exactly, but
    // leaves one row over when no kind is given.
    for (int i = 0; i < 8; ++i) catalogue.add_media(folder, "/m/" + std::to_string(i), i < 7 ? "video" : "image", i);
    struct Case {
        const char* name;
        std::optional<MediaKind> kind;
        std::uint32_t limit;
        std::size_t items;
        bool next;
    } cases[] = {{"exact_with_kind", MediaKind::Video, 7, 7, false},
                 {"one_more_without_kind", std::nullopt, 7, 7, true},
                 {"exact_without_kind", std::nullopt, 8, 8, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto result = page({c.kind, std::nullopt, c.limit});
        ASSERT_TRUE(result);
        EXPECT_EQ(result->items.size(), c.items);
        EXPECT_EQ(result->next_cursor.has_value(), c.next);
    }
}

TEST_F(QueryTest, EmptyCatalogue) {
    auto result = page({});
    ASSERT_TRUE(result);
    // Even with no rows, the first page reports a total of 0. Random picking over nothing gives an
    // empty list, not an error.
    EXPECT_EQ(to_json(*result).dump(), R"({"items":[],"nextCursor":null,"total":0})");
    auto picked = random(std::nullopt, 600);
    ASSERT_TRUE(picked);
    EXPECT_TRUE(picked->empty());
}

TEST_F(QueryTest, RowMapping) {
    const auto folder = catalogue.add_folder("/m");
    const auto negative = catalogue.add_media(folder, "/m/n.mp4", "video", 5, 10, -1, -7);
    auto result = page({});
    ASSERT_TRUE(result);
    ASSERT_EQ(result->items.size(), 1u);
    // The two negative values passed in come back as an absent duration and a size of 0.
    EXPECT_EQ(result->items[0], (MediaItem{negative, "/m/n.mp4", MediaKind::Video, 10, 10, std::nullopt, 0, 5}));

    // A width beyond 32 bits fails the whole page as a database error.
    catalogue.add_media(folder, "/m/w.png", "image", 6, 4294967296);
    result = page({});
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().code(), AppErrorCode::Database);
}

TEST_F(QueryTest, RandomPicksOnlyItemsWithDimensions) {
    const auto folder = catalogue.add_folder("/m");
    for (int i = 0; i < 30; ++i) catalogue.add_media(folder, "/m/i" + std::to_string(i), "image", i);
    for (int i = 0; i < 20; ++i) catalogue.add_media(folder, "/m/v" + std::to_string(i), "video", i);
    // These ten have width 0 and must never be picked, so at most 30 + 20 = 50 rows qualify.
    for (int i = 0; i < 10; ++i) catalogue.add_media(folder, "/m/z" + std::to_string(i), "image", i, 0);
    struct Case {
        const char* name;
        std::optional<MediaKind> kind;
        std::uint32_t count;
        std::size_t items;
    } cases[] = {{"zero_gives_one", std::nullopt, 0, 1},
                 {"more_than_qualify", std::nullopt, 5000, 50},
                 {"images_only", MediaKind::Image, 600, 30},
                 {"videos_only", MediaKind::Video, 600, 20},
                 {"fewer", MediaKind::Image, 3, 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto picked = random(c.kind, c.count);
        ASSERT_TRUE(picked);
        EXPECT_EQ(picked->size(), c.items);
        std::set<std::int64_t> ids;
        for (const auto& item : *picked) {
            EXPECT_GT(item.width, 0u);
            if (c.kind) {
                EXPECT_EQ(item.kind, *c.kind);
            }
            ids.insert(item.id);
        }
        // The set is as large as the list only if no id was picked twice.
        EXPECT_EQ(ids.size(), picked->size());
    }
}

TEST_F(QueryTest, RandomCapsAtAThousand) {
    const auto folder = catalogue.add_folder("/m");
    for (int i = 0; i < 1100; ++i) catalogue.add_media(folder, "/m/" + std::to_string(i), "image", i);
    // 1,100 rows qualify and 5,000 are asked for, but the result stops at 1,000.
    auto picked = random(std::nullopt, 5000);
    ASSERT_TRUE(picked);
    EXPECT_EQ(picked->size(), 1000u);
}

TEST_F(QueryTest, PathOf) {
    const auto folder = catalogue.add_folder("/m");
    const auto id = catalogue.add_media(folder, "/m/a.jpg", "image", 1);
    auto found = catalogue.db().read([&](db::Connection& c) { return query::path_of(c, id); });
    ASSERT_TRUE(found);
    EXPECT_EQ(*found, "/m/a.jpg");
    // Only one row exists, so id + 1 matches nothing and gives NotFound.
    auto missing = catalogue.db().read([&](db::Connection& c) { return query::path_of(c, id + 1); });
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().code(), AppErrorCode::NotFound);
    EXPECT_EQ(missing.error().message(), "Couldn't find this file. It may have been moved or deleted.");
}

}  // namespace
}  // namespace quorvane_lib::library
