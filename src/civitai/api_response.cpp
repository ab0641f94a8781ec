// The reading half of the images API: what the service answered, turned into a page or
// an error. Kept apart from the request so that it can be fuzzed without the network.

#include <algorithm>
#include <initializer_list>
#include <string>

#include "civitai/api.hpp"
#include "i18n/locale.hpp"
#include "i18n/messages.hpp"
#include "json/parse.hpp"
#include "text/utf8.hpp"

namespace quorvane_lib::civitai::api {

namespace {

// A member that may be absent; null counts as absent.
const nlohmann::json* optional_member(const nlohmann::json& object, const char* key) {
    const auto found = object.find(key);
    // A JSON null is treated like a missing key, so "url": null drops the item instead of failing
    // the page.
    if (found == object.end() || found->is_null()) return nullptr;
    return &*found;
}

json::Read<std::optional<std::string>> optional_string(const nlohmann::json& object, const char* key) {
    const nlohmann::json* value = optional_member(object, key);
    if (value == nullptr) return std::optional<std::string>();
    auto text = json::read_string(*value);
    // A present value of the wrong type fails the whole read; it is not treated as absent.
    if (!text) return json::read_failure(text.error());
    return std::optional<std::string>(std::move(*text));
}

json::Read<std::optional<std::uint32_t>> optional_size(const nlohmann::json& object, const char* key) {
    const nlohmann::json* value = optional_member(object, key);
    if (value == nullptr) return std::optional<std::uint32_t>();
    // Whatever read_integer refuses for this type fails the item and so the page. A missing or
    // null size is left for read_item to default.
    auto number = json::read_integer<std::uint32_t>(*value, "u32");
    if (!number) return json::read_failure(number.error());
    return std::optional<std::uint32_t>(*number);
}

// One raw item, checked whole; nullopt when it is readable but not shown.
json::Read<std::optional<CivitaiImage>> read_item(const nlohmann::json& item) {
    // Each member is read and type-checked before any drop decision. A badly typed hash on an item
    // that has no url still makes the whole page unreadable.
    if (!item.is_object()) return json::read_failure(json::invalid_type(item, "struct RawImage"));
    const auto id_member = item.find("id");
    if (id_member == item.end()) return json::read_failure("missing field `id`");
    auto id = json::read_integer<std::int64_t>(*id_member, "i64");
    if (!id) return json::read_failure(id.error());
    auto url = optional_string(item, "url");
    if (!url) return json::read_failure(url.error());
    auto hash = optional_string(item, "hash");
    if (!hash) return json::read_failure(hash.error());
    auto type = optional_string(item, "type");
    if (!type) return json::read_failure(type.error());
    auto width = optional_size(item, "width");
    if (!width) return json::read_failure(width.error());
    auto height = optional_size(item, "height");
    if (!height) return json::read_failure(height.error());

    // The item is dropped only after every member has been checked.
    if (!*url) return std::optional<CivitaiImage>();
    CivitaiImage image;
    image.url = std::string(text::utf8::trim_white_space(**url));
    // The url is trimmed first, so a url made only of white space counts as missing and the item
    // is dropped.
    if (image.url.empty()) return std::optional<CivitaiImage>();
    // A missing type means image. Any text other than "image" or "video" drops the item without
    // failing the page.
    if (!*type || **type == "image") {
        image.kind = library::MediaKind::Image;
    } else if (**type == "video") {
        image.kind = library::MediaKind::Video;
    } else {
        return std::optional<CivitaiImage>();
    }
    image.id = *id;
    // An empty hash gives no blur hash at all, rather than an empty one.
    if (*hash && !(*hash)->empty()) image.blur_hash = std::move(**hash);
    // Sizes are at least 1: a missing width becomes value_or(1) = 1, and a width of 0 becomes
    // max(0, 1) = 1.
    image.width = std::max<std::uint32_t>(width->value_or(1), 1);
    image.height = std::max<std::uint32_t>(height->value_or(1), 1);
    return std::optional<CivitaiImage>(std::move(image));
}

json::Read<std::optional<std::string>> read_next_cursor(const nlohmann::json& response) {
    const nlohmann::json* metadata = optional_member(response, "metadata");
    if (metadata == nullptr) return std::optional<std::string>();
    // Null or absent metadata just means no next page. Metadata of any other non-object type fails
    // the page.
    if (!metadata->is_object()) return json::read_failure(json::invalid_type(*metadata, "struct RawMetadata"));
    const auto cursor = metadata->find("nextCursor");
    // A missing nextCursor also means the feed has ended.
    if (cursor == metadata->end()) return std::optional<std::string>();
    // Only a non-empty string is taken as text. The empty string falls through to the end and
    // means no next page.
    if (cursor->is_string() && !cursor->get_ref<const std::string&>().empty()) {
        return std::optional<std::string>(cursor->get<std::string>());
    }
    // A numeric cursor is kept as its JSON text, so 12345 becomes "12345" and is sent back as the
    // cursor parameter.
    if (cursor->is_number()) return std::optional<std::string>(cursor->dump());
    // Booleans, arrays and objects are ignored rather than refused.
    return std::optional<std::string>();
}

json::Read<CivitaiPage> read_page(std::string_view body) {
    auto parsed = json::parse(body);
    if (!parsed) return json::read_failure(parsed.error());
    const nlohmann::json& response = *parsed;
    // The top level must be an object holding an "items" array. Anything else fails before any
    // item is read.
    if (!response.is_object()) return json::read_failure(json::invalid_type(response, "struct ImagesResponse"));
    const auto items = response.find("items");
    if (items == response.end()) return json::read_failure("missing field `items`");
    if (!items->is_array()) return json::read_failure(json::invalid_type(*items, "a sequence"));
    CivitaiPage page;
    for (const auto& item : *items) {
        auto image = read_item(item);
        // One unreadable item fails the page. Items read as nullopt are simply left out, so a page
        // can come back with fewer items or none.
        if (!image) return json::read_failure(image.error());
        if (*image) page.items.push_back(std::move(**image));
    }
    // The cursor is read after the items, so an item error is the one reported when both are
    // wrong.
    auto cursor = read_next_cursor(response);
    if (!cursor) return json::read_failure(cursor.error());
    page.next_cursor = std::move(*cursor);
    return page;
}

// The error text an answer carries, when it is a string at the member (or path) asked for.
std::optional<std::string> string_at(const nlohmann::json& value, std::initializer_list<const char*> path) {
    const nlohmann::json* at = &value;
    for (const char* key : path) {
        // Every step of the path must land on an object. A string or array part-way gives no
        // detail.
        if (!at->is_object()) return std::nullopt;
        const auto found = at->find(key);
        if (found == at->end()) return std::nullopt;
        at = &*found;
    }
    // Only a string counts, so an object at "error" lets the later lookups run.
    if (!at->is_string()) return std::nullopt;
    return at->get<std::string>();
}

}  // namespace

AppError http_error(std::uint16_t status, std::string_view body) {
    std::optional<std::string> detail;
    // Parsing without a callback and with exceptions off gives a discarded value for a body that
    // is not JSON. That answer then gets the status alone, with no detail.
    const nlohmann::json parsed = nlohmann::json::parse(body.begin(), body.end(), nullptr, false);
    if (!parsed.is_discarded()) {
        detail = string_at(parsed, {"error"});
        if (!detail) detail = string_at(parsed, {"message"});
        // The order matters. For {"error":{"message":"x"}}, "error" is not a string and there is
        // no "message" at the top, so the path lookup gives "x".
        if (!detail) detail = string_at(parsed, {"error", "message"});
    }
    return AppError(AppErrorCode::Network,
                    i18n::current().err_civitai_status(status, detail ? std::optional<std::string_view>(*detail) : std::nullopt));
}

Result<CivitaiPage> parse_page(std::string_view body) {
    auto page = read_page(body);
    // Every read failure, from the JSON text to a bad item, is reported as an unreadable Network
    // answer carrying the reader's message.
    if (!page) return fail(AppErrorCode::Network, i18n::current().err_civitai_unreadable(page.error()));
    return std::move(*page);
}

}  // namespace quorvane_lib::civitai::api
