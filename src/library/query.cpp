/*
 * Runs the catalogue's read queries on a connection and maps their rows into MediaItem values.
 * page builds keyset-paginated SQL from the optional kind and cursor, random draws items in random
 * order, and path_of looks up a single stored path. The item queries select the columns of
 * kColumns, whose order media_item_from_row reads by index, and collect_items steps a prepared
 * statement to its end through that mapper. Every step returns the first error it meets, so a
 * caller gets either a whole result or none.
 */
#include "library/query.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <limits>

#include "i18n/locale.hpp"
#include "i18n/messages.hpp"

namespace quorvane_lib::library::query {

namespace {

// Indexes 0 to 7 in media_item_from_row follow this order; reordering one means reordering the
// other.
constexpr std::string_view kColumns = "id, path, kind, width, height, duration_ms, size, modified_at";
// A missing limit gives 200 rows; any requested limit is clamped into 1..500, so 0 becomes 1 and
// 10000 becomes 500.
constexpr std::uint32_t kDefaultPageSize = 200;
constexpr std::uint32_t kMaxPageSize = 500;
constexpr std::uint32_t kMaxRandom = 1000;

// Refuses values outside 0..4294967295 as a database error instead of casting them: -1 would
// otherwise wrap to 4294967295.
Result<std::uint32_t> dimension(const db::Statement& row, int index) {
    auto value = row.column_int(index);
    if (!value) return fail(value.error());
    if (*value < 0 || *value > std::numeric_limits<std::uint32_t>::max())
        return fail(AppError::from_database(fmt::format("column {} holds {}, not a pixel count", index, *value)));
    return static_cast<std::uint32_t>(*value);
}

// An error on any row discards the items already collected; the item list is returned only once
// step reports no more rows.
Result<std::vector<MediaItem>> collect_items(db::Statement& statement) {
    std::vector<MediaItem> items;
    while (true) {
        auto stepped = statement.step();
        if (!stepped) return fail(stepped.error());
        if (!*stepped) return items;
        auto item = media_item_from_row(statement);
        if (!item) return fail(item.error());
        items.push_back(std::move(*item));
    }
}

}  // namespace

// All eight columns are read before any field is set, so a failing column returns no partly filled
// item.
Result<MediaItem> media_item_from_row(const db::Statement& row) {
    MediaItem item;
    auto id = row.column_int(0);
    if (!id) return fail(id.error());
    auto path = row.column_text(1);
    if (!path) return fail(path.error());
    auto kind = row.column_text(2);
    if (!kind) return fail(kind.error());
    auto width = dimension(row, 3);
    if (!width) return fail(width.error());
    auto height = dimension(row, 4);
    if (!height) return fail(height.error());
    auto duration = row.column_optional_int(5);
    if (!duration) return fail(duration.error());
    auto size = row.column_int(6);
    if (!size) return fail(size.error());
    auto modified_at = row.column_int(7);
    if (!modified_at) return fail(modified_at.error());

    item.id = *id;
    item.path = std::move(*path);
    // Any kind text other than "video" becomes Image, including values this code does not know.
    item.kind = *kind == "video" ? MediaKind::Video : MediaKind::Image;
    item.width = *width;
    item.height = *height;
    // A NULL or negative duration leaves duration_ms empty rather than wrapping into a huge
    // unsigned value.
    if (*duration && **duration >= 0) item.duration_ms = static_cast<std::uint64_t>(**duration);
    // A negative stored size is read as 0.
    item.size = static_cast<std::uint64_t>(std::max<std::int64_t>(*size, 0));
    item.modified_at = *modified_at;
    return item;
}

Result<MediaPage> page(db::Connection& connection, const MediaPageQuery& query) {
    const std::uint32_t size = std::clamp<std::uint32_t>(query.limit.value_or(kDefaultPageSize), 1, kMaxPageSize);

    std::vector<std::string_view> conditions;
    if (query.kind) conditions.push_back("kind = ?");
    // A row value, not "(modified_at < ? OR (modified_at = ? AND id < ?))": the same rows in
    // the same order, but SQLite seeks the (modified_at DESC, id DESC) index to it instead of
    // scanning from the newest row, so a page deep in a large catalogue costs what the first does.
    if (query.cursor) conditions.push_back("(modified_at, id) < (?, ?)");
    std::string filter;
    if (!conditions.empty()) filter = fmt::format("WHERE {}", fmt::join(conditions, " AND "));
    // One row more than the page is fetched only to learn whether another page exists: size 200
    // gives LIMIT 201, and 201 rows back means 200 are kept.
    const std::string sql = fmt::format("SELECT {} FROM media {} ORDER BY modified_at DESC, id DESC LIMIT {}",
                                        kColumns, filter, static_cast<std::uint64_t>(size) + 1);

    auto statement = connection.prepare(sql);
    if (!statement) return fail(statement.error());
    // Parameters are numbered in the order the conditions were added: the cursor binds to 1 and 2
    // alone, or to 2 and 3 after a kind.
    int index = 1;
    if (query.kind) {
        if (auto bound = statement->bind_text(index++, wire_name(*query.kind)); !bound) return fail(bound.error());
    }
    if (query.cursor) {
        if (auto bound = statement->bind_int(index++, query.cursor->modified_at); !bound) return fail(bound.error());
        if (auto bound = statement->bind_int(index++, query.cursor->id); !bound) return fail(bound.error());
    }
    auto items = collect_items(*statement);
    if (!items) return fail(items.error());

    MediaPage result;
    result.items = std::move(*items);
    if (result.items.size() > size) {
        result.items.resize(size);
        // The cursor is the last kept item, and the row-value condition starts the next page
        // strictly after it; exactly size rows back leaves next_cursor empty.
        result.next_cursor = MediaCursor{result.items.back().modified_at, result.items.back().id};
    }
    // The total is counted only for a first page, so continuing pages cost no COUNT query.
    if (!query.cursor) {
        auto count = connection.prepare(query.kind ? "SELECT COUNT(*) FROM media WHERE kind = ?"
                                                   : "SELECT COUNT(*) FROM media ");
        if (!count) return fail(count.error());
        if (query.kind) {
            if (auto bound = count->bind_text(1, wire_name(*query.kind)); !bound) return fail(bound.error());
        }
        // COUNT(*) always yields one row, so only a step error is checked, not whether a row came.
        auto stepped = count->step();
        if (!stepped) return fail(stepped.error());
        auto total = count->column_int(0);
        if (!total) return fail(total.error());
        result.total = static_cast<std::uint64_t>(std::max<std::int64_t>(*total, 0));
    }
    return result;
}

// Rows with width 0 are left out, which the scan stores when a file's headers gave no probe.
Result<std::vector<MediaItem>> random(db::Connection& connection, std::optional<MediaKind> kind, std::uint32_t count) {
    // A count of 0 becomes 1 and anything above 1000 becomes 1000.
    const auto limit = static_cast<std::int64_t>(std::clamp<std::uint32_t>(count, 1, kMaxRandom));
    // "+kind" keeps SQLite off the kind index: every qualifying row must be visited anyway to
    // draw the random order, and reaching hundreds of thousands of rows through the index one
    // lookup at a time takes seconds where one pass over the table takes a fraction of one.
    auto statement =
        kind ? connection.prepare(fmt::format(
                   "SELECT {} FROM media WHERE +kind = ?1 AND width > 0 ORDER BY random() LIMIT ?2", kColumns))
             : connection.prepare(
                   fmt::format("SELECT {} FROM media WHERE width > 0 ORDER BY random() LIMIT ?1", kColumns));
    if (!statement) return fail(statement.error());
    // With a kind, ?1 is the kind and ?2 the limit; without one, the limit is ?1.
    if (kind) {
        if (auto bound = statement->bind_text(1, wire_name(*kind)); !bound) return fail(bound.error());
        if (auto bound = statement->bind_int(2, limit); !bound) return fail(bound.error());
    } else {
        if (auto bound = statement->bind_int(1, limit); !bound) return fail(bound.error());
    }
    return collect_items(*statement);
}

Result<std::string> path_of(db::Connection& connection, std::int64_t id) {
    auto statement = connection.prepare("SELECT path FROM media WHERE id = ?1");
    if (!statement) return fail(statement.error());
    if (auto bound = statement->bind_int(1, id); !bound) return fail(bound.error());
    auto stepped = statement->step();
    if (!stepped) return fail(stepped.error());
    // No row for the id gives NotFound with the current locale's message.
    if (!*stepped) return fail(AppErrorCode::NotFound, std::string(i18n::current().media_not_found()));
    return statement->column_text(0);
}

}  // namespace quorvane_lib::library::query
