#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "db/connection.hpp"
#include "db/statement.hpp"
#include "error/result.hpp"
#include "library/records.hpp"

namespace quorvane_lib::library::query {

// The catalogue's read operations, run by their caller on the reader connection.

// One page, newest first (modification time, then id), continued after the cursor.
Result<MediaPage> page(db::Connection& connection, const MediaPageQuery& query);
// Up to count items with dimensions, in random order (count raised to 1, capped at 1000).
Result<std::vector<MediaItem>> random(db::Connection& connection, std::optional<MediaKind> kind, std::uint32_t count);
// The stored path of one item; NotFound when no row has that id.
Result<std::string> path_of(db::Connection& connection, std::int64_t id);

// Maps a row of the columns "id, path, kind, width, height, duration_ms, size, modified_at".
Result<MediaItem> media_item_from_row(const db::Statement& row);

}  // namespace quorvane_lib::library::query
