/*
 * Converts catalogue records to JSON for the page and reads the page's command arguments back from
 * JSON. Writers build ordered_json objects key by key, so keys keep the order they were inserted
 * in and an empty optional is written as null rather than left out. Readers accept a struct either
 * as an object or as a positional array, returning error text in the framework's wording instead
 * of an AppError. read_media_page_query sends both forms through query_from, where a null member
 * and a missing one both mean absent.
 */
#include "library/records.hpp"

#include <fmt/format.h>

#include "json/read.hpp"

namespace quorvane_lib::library {

namespace {

using nlohmann::json;
using nlohmann::ordered_json;

// Returning null rather than skipping the key keeps every key present in the written object.
template <typename T>
ordered_json optional_json(const std::optional<T>& value) {
    if (!value) return nullptr;
    return *value;
}

using quorvane_lib::json::invalid_type;

// Wraps text as the error side of tl::expected so each reader can return it directly.
tl::unexpected<std::string> failure(std::string text) { return tl::unexpected<std::string>(std::move(text)); }

}  // namespace

ordered_json to_json(MediaKind kind) { return wire_name(kind); }

// Keys are written in this order and ordered_json keeps it, as the page expects.
ordered_json to_json(const MediaItem& item) {
    ordered_json out = ordered_json::object();
    out["id"] = item.id;
    out["path"] = item.path;
    out["kind"] = wire_name(item.kind);
    out["width"] = item.width;
    out["height"] = item.height;
    out["durationMs"] = optional_json(item.duration_ms);
    out["size"] = item.size;
    out["modifiedAt"] = item.modified_at;
    return out;
}

ordered_json to_json(const MediaCursor& cursor) {
    ordered_json out = ordered_json::object();
    out["modifiedAt"] = cursor.modified_at;
    out["id"] = cursor.id;
    return out;
}

ordered_json to_json(const std::vector<MediaItem>& items) {
    ordered_json out = ordered_json::array();
    for (const auto& item : items) out.push_back(to_json(item));
    return out;
}

ordered_json to_json(const MediaPage& page) {
    ordered_json out = ordered_json::object();
    out["items"] = to_json(page.items);
    // A last page writes nextCursor as null.
    out["nextCursor"] = page.next_cursor ? to_json(*page.next_cursor) : ordered_json(nullptr);
    // A request that carried a cursor writes total as null.
    out["total"] = optional_json(page.total);
    return out;
}

ordered_json to_json(const LibraryFolder& folder) {
    ordered_json out = ordered_json::object();
    out["id"] = folder.id;
    out["path"] = folder.path;
    out["mediaCount"] = folder.media_count;
    return out;
}

ordered_json to_json(const std::vector<LibraryFolder>& folders) {
    ordered_json out = ordered_json::array();
    for (const auto& folder : folders) out.push_back(to_json(folder));
    return out;
}

tl::expected<std::int64_t, std::string> read_i64(const json& value) { return quorvane_lib::json::read_integer<std::int64_t>(value, "i64"); }

tl::expected<std::uint32_t, std::string> read_u32(const json& value) {
    return quorvane_lib::json::read_integer<std::uint32_t>(value, "u32");
}

// Accepts "video" or the tagged form {"video": null}; {"video": 1}, an object with two keys, or a
// number are all refused.
tl::expected<MediaKind, std::string> read_media_kind(const json& value) {
    constexpr std::string_view expected = "`image` or `video`";
    const auto by_name = [&](const std::string& name) -> tl::expected<MediaKind, std::string> {
        if (name == "image") return MediaKind::Image;
        if (name == "video") return MediaKind::Video;
        return failure(fmt::format("unknown variant `{}`, expected {}", name, expected));
    };
    if (value.is_string()) return by_name(value.get<std::string>());
    if (value.is_object()) {
        // The externally tagged form of a unit variant: {"video": null}.
        if (value.size() != 1) return failure("invalid type: map, expected map with a single key");
        // The object has exactly one entry at this point, so begin() is that entry.
        const auto entry = value.begin();
        if (!entry.value().is_null()) return failure(invalid_type(entry.value(), "unit variant"));
        return by_name(entry.key());
    }
    return failure(invalid_type(value, "enum MediaKind"));
}

tl::expected<MediaCursor, std::string> read_media_cursor(const json& value) {
    // The positional form must have exactly two elements, modifiedAt then id: [5000, 42] gives
    // MediaCursor{5000, 42}.
    if (value.is_array()) {
        if (value.size() != 2)
            return failure(fmt::format("invalid length {}, expected struct MediaCursor with 2 elements", value.size()));
        auto modified_at = read_i64(value[0]);
        if (!modified_at) return failure(modified_at.error());
        auto id = read_i64(value[1]);
        if (!id) return failure(id.error());
        return MediaCursor{*modified_at, *id};
    }
    if (!value.is_object()) return failure(invalid_type(value, "struct MediaCursor"));
    // Keys it does not know are ignored, unlike the page query's.
    const auto modified_at_it = value.find("modifiedAt");
    // Both keys are looked up before either value is read, so {"id": "x"} reports the missing
    // modifiedAt rather than the bad id.
    if (modified_at_it == value.end()) return failure("missing field `modifiedAt`");
    const auto id_it = value.find("id");
    if (id_it == value.end()) return failure("missing field `id`");
    auto modified_at = read_i64(*modified_at_it);
    if (!modified_at) return failure(modified_at.error());
    auto id = read_i64(*id_it);
    if (!id) return failure(id.error());
    return MediaCursor{*modified_at, *id};
}

namespace {

// Null and missing both mean absent for each of the page query's members.
template <typename T, typename Read>
tl::expected<std::optional<T>, std::string> read_optional(const json& value, Read read) {
    // A null value yields an empty optional without calling the member's reader.
    if (value.is_null()) return std::optional<T>();
    auto read_value = read(value);
    if (!read_value) return failure(read_value.error());
    return std::optional<T>(*read_value);
}

// Members are read in the order kind, cursor, limit, and the first failure is returned.
tl::expected<MediaPageQuery, std::string> query_from(const json& kind, const json& cursor, const json& limit) {
    MediaPageQuery query;
    auto read_kind = read_optional<MediaKind>(kind, read_media_kind);
    if (!read_kind) return failure(read_kind.error());
    auto read_cursor = read_optional<MediaCursor>(cursor, read_media_cursor);
    if (!read_cursor) return failure(read_cursor.error());
    auto read_limit = read_optional<std::uint32_t>(limit, read_u32);
    if (!read_limit) return failure(read_limit.error());
    return MediaPageQuery{*read_kind, *read_cursor, *read_limit};
}

}  // namespace

tl::expected<MediaPageQuery, std::string> read_media_page_query(const json& value) {
    if (value.is_array()) {
        // The positional form takes kind, cursor and limit in that order: [null, null, 50] asks
        // for 50 items of any kind from the start.
        if (value.size() != 3)
            return failure(
                fmt::format("invalid length {}, expected struct MediaPageQuery with 3 elements", value.size()));
        return query_from(value[0], value[1], value[2]);
    }
    if (!value.is_object()) return failure(invalid_type(value, "struct MediaPageQuery"));
    // Every key is checked before any member is read, so an unknown key fails even when the known
    // ones are valid.
    for (const auto& entry : value.items()) {
        const auto& key = entry.key();
        if (key != "kind" && key != "cursor" && key != "limit")
            return failure(fmt::format("unknown field `{}`, expected one of `kind`, `cursor`, `limit`", key));
    }
    // Missing keys resolve to this null, so read_optional treats them like an explicit null; the
    // references member returns live only for this call.
    const json null_value;
    const auto member = [&](const char* key) -> const json& {
        const auto it = value.find(key);
        return it == value.end() ? null_value : *it;
    };
    return query_from(member("kind"), member("cursor"), member("limit"));
}

}  // namespace quorvane_lib::library
