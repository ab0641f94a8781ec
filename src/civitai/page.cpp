/*
 * Reads the feed query the page sends and writes images and pages back for it. Both accepted
 * shapes end in query_from, which reads period, sort, level and cursor in that order and stops at
 * the first failure. The writers use ordered_json, so keys come out in the order they are
 * assigned, with an empty optional written as null.
 */
#include "civitai/page.hpp"

namespace quorvane_lib::civitai {

namespace {

// A JSON null cursor leaves query.cursor empty, while any other value must read as a string.
json::Read<CivitaiQuery> query_from(const nlohmann::json& period, const nlohmann::json& sort, const nlohmann::json& level, const nlohmann::json& cursor) {
    CivitaiQuery query;
    auto read_period = settings::read_preference<settings::CivitaiPeriod>(period);
    if (!read_period) return json::read_failure(read_period.error());
    query.period = *read_period;
    auto read_sort = settings::read_preference<settings::CivitaiSort>(sort);
    if (!read_sort) return json::read_failure(read_sort.error());
    query.sort = *read_sort;
    auto read_level = json::read_integer<std::uint8_t>(level, "u8");
    if (!read_level) return json::read_failure(read_level.error());
    query.browsing_level = *read_level;
    if (!cursor.is_null()) {
        auto read_cursor = json::read_string(cursor);
        if (!read_cursor) return json::read_failure(read_cursor.error());
        query.cursor = std::move(*read_cursor);
    }
    return query;
}

}  // namespace

json::Read<CivitaiQuery> read_civitai_query(const nlohmann::json& value) {
    if (value.is_array()) {
        // An array of 3 or 5 elements is refused, with its length in the message, before any
        // element is read.
        if (value.size() != 4) {
            return json::read_failure(
                fmt::format("invalid length {}, expected struct CivitaiQuery with 4 elements", value.size()));
        }
        return query_from(value[0], value[1], value[2], value[3]);
    }
    if (!value.is_object()) return json::read_failure(json::invalid_type(value, "struct CivitaiQuery"));
    // Unknown keys are checked before missing ones, so {"period":…,"extra":1} reports `extra`
    // rather than the missing `sort`.
    for (const auto& entry : value.items()) {
        const auto& key = entry.key();
        if (key != "period" && key != "sort" && key != "browsingLevel" && key != "cursor") {
            return json::read_failure(
                fmt::format("unknown field `{}`, expected one of `period`, `sort`, `browsingLevel`, `cursor`", key));
        }
    }
    for (const char* key : {"period", "sort", "browsingLevel"}) {
        if (!value.contains(key)) return json::read_failure(fmt::format("missing field `{}`", key));
    }
    // An absent cursor is passed as this null, so it reads exactly like an explicit null.
    const nlohmann::json null_value;
    const auto cursor = value.find("cursor");
    return query_from(value.at("period"), value.at("sort"), value.at("browsingLevel"),
                      cursor == value.end() ? null_value : *cursor);
}

nlohmann::ordered_json to_json(const CivitaiImage& image) {
    nlohmann::ordered_json out;
    out["id"] = image.id;
    out["url"] = image.url;
    // blurHash is written as null rather than left out, so every image has the same keys.
    out["blurHash"] = image.blur_hash ? nlohmann::ordered_json(*image.blur_hash) : nlohmann::ordered_json(nullptr);
    out["width"] = image.width;
    out["height"] = image.height;
    out["kind"] = library::wire_name(image.kind);
    out["favorite"] = image.favorite;
    return out;
}

nlohmann::ordered_json to_json(const CivitaiPage& page) {
    nlohmann::ordered_json out;
    auto items = nlohmann::ordered_json::array();
    for (const auto& image : page.items) items.push_back(to_json(image));
    out["items"] = std::move(items);
    out["nextCursor"] = page.next_cursor ? nlohmann::ordered_json(*page.next_cursor) : nlohmann::ordered_json(nullptr);
    return out;
}

}  // namespace quorvane_lib::civitai
