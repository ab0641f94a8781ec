#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "json/read.hpp"
#include "library/media_kind.hpp"
#include "settings/preferences.hpp"

namespace quorvane_lib::civitai {

// The page's filters for one page of the public image feed.
struct CivitaiQuery {
    settings::CivitaiPeriod period = settings::CivitaiPeriod::Month;
    settings::CivitaiSort sort = settings::CivitaiSort::MostReactions;
    std::uint8_t browsing_level = 3;    // content-rating bits; 1 to 31 are usable
    std::optional<std::string> cursor;  // where the previous page ended

    friend bool operator==(const CivitaiQuery&, const CivitaiQuery&) = default;
};

// One item of the feed as the page shows it.
struct CivitaiImage {
    std::int64_t id = 0;
    std::string url;
    std::optional<std::string> blur_hash;
    std::uint32_t width = 1;
    std::uint32_t height = 1;
    library::MediaKind kind = library::MediaKind::Image;
    bool favorite = false;

    friend bool operator==(const CivitaiImage&, const CivitaiImage&) = default;
};

struct CivitaiPage {
    std::vector<CivitaiImage> items;
    std::optional<std::string> next_cursor;

    friend bool operator==(const CivitaiPage&, const CivitaiPage&) = default;
};

// {"period","sort","browsingLevel","cursor"} with nothing else (cursor may be absent or
// null), or an array of those four values. browsingLevel is any integer 0..255 here; its
// range is judged when the request is built.
json::Read<CivitaiQuery> read_civitai_query(const nlohmann::json& value);

// {"id","url","blurHash","width","height","kind","favorite"} and {"items","nextCursor"}.
nlohmann::ordered_json to_json(const CivitaiImage& image);
nlohmann::ordered_json to_json(const CivitaiPage& page);

}  // namespace quorvane_lib::civitai
