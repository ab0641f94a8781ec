#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>
#include <tl/expected.hpp>

#include "library/media_kind.hpp"

namespace quorvane_lib::library {

// Rows of the catalogue as the page sees them. Written with every key present (absent
// values as null) and in the order below; the page relies on both.


struct MediaItem {
    std::int64_t id = 0;
    std::string path;
    MediaKind kind = MediaKind::Image;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::optional<std::uint64_t> duration_ms;
    std::uint64_t size = 0;
    std::int64_t modified_at = 0;

    friend bool operator==(const MediaItem&, const MediaItem&) = default;
};

// Keyset position of the last item of a page.
struct MediaCursor {
    std::int64_t modified_at = 0;
    std::int64_t id = 0;

    friend bool operator==(const MediaCursor&, const MediaCursor&) = default;
};

struct MediaPageQuery {
    std::optional<MediaKind> kind;
    std::optional<MediaCursor> cursor;
    std::optional<std::uint32_t> limit;

    friend bool operator==(const MediaPageQuery&, const MediaPageQuery&) = default;
};

struct MediaPage {
    std::vector<MediaItem> items;
    std::optional<MediaCursor> next_cursor;
    std::optional<std::uint64_t> total;  // only for a request without a cursor
};

struct LibraryFolder {
    std::int64_t id = 0;
    std::string path;
    std::uint64_t media_count = 0;

    friend bool operator==(const LibraryFolder&, const LibraryFolder&) = default;
};

nlohmann::ordered_json to_json(MediaKind kind);
nlohmann::ordered_json to_json(const MediaItem& item);
nlohmann::ordered_json to_json(const MediaCursor& cursor);
nlohmann::ordered_json to_json(const MediaPage& page);
nlohmann::ordered_json to_json(const LibraryFolder& folder);
nlohmann::ordered_json to_json(const std::vector<MediaItem>& items);
nlohmann::ordered_json to_json(const std::vector<LibraryFolder>& folders);

// Readers of the page's command arguments. A failure is the framework's argument
// error text (not an AppError): the command fails before any of its work is done.
// Duplicate keys must be refused by the parser that produced the value.
// Integers must be written as JSON integers: 200.0 and 2e2 are refused even though whole.
tl::expected<std::int64_t, std::string> read_i64(const nlohmann::json& value);
tl::expected<std::uint32_t, std::string> read_u32(const nlohmann::json& value);
tl::expected<MediaKind, std::string> read_media_kind(const nlohmann::json& value);
tl::expected<MediaCursor, std::string> read_media_cursor(const nlohmann::json& value);
tl::expected<MediaPageQuery, std::string> read_media_page_query(const nlohmann::json& value);

}  // namespace quorvane_lib::library
