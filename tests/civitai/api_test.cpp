/*
 * Table-driven checks of the civitai api helpers. request_url turns a CivitaiQuery into a
 * form-encoded endpoint address, and parse_page maps a response body to a CivitaiPage or refuses
 * it whole. http_error and network_error turn failed exchanges into Network errors, and
 * read_civitai_query and to_json convert between JSON values and the query and page types. Each
 * test that checks messages sets the English locale first because the expected text is English.
 */
#include <gtest/gtest.h>

#include "civitai/api.hpp"
#include "civitai/page.hpp"
#include "i18n/locale.hpp"
#include "json/parse.hpp"

namespace quorvane_lib::civitai {
namespace {

using settings::CivitaiPeriod;
using settings::CivitaiSort;

// Only a base; the tests check the query string request_url appends to it.
constexpr const char* kEndpoint = "https://api.test/api/v1/images";

TEST(RequestUrl, FormEncodesThePairsInOrder) {
    i18n::set_current(i18n::Locale::En);
    // The pairs always come as limit=60, period, sort, browsingLevel, then cursor; a space in a
    // sort name is written as +. Levels 1 to 31 are accepted, and 0, 32 and 255 are refused even
    // when a cursor is given. An empty cursor adds no pair; otherwise space becomes +, * stays, ~
    // becomes %7E, reserved characters and each non-ASCII byte are percent-escaped, so "a|b"
    // becomes a%7Cb.
    struct Case {
        const char* what;
        CivitaiQuery query;
        const char* url;  // nullptr: refused with no_content_rating
    } cases[] = {
        {"the usual page", {CivitaiPeriod::Month, CivitaiSort::MostReactions, 3, std::nullopt},
         "https://api.test/api/v1/images?limit=60&period=Month&sort=Most+Reactions&browsingLevel=3"},
        {"level 31, all time", {CivitaiPeriod::AllTime, CivitaiSort::MostComments, 31, std::nullopt},
         "https://api.test/api/v1/images?limit=60&period=AllTime&sort=Most+Comments&browsingLevel=31"},
        {"level 1", {CivitaiPeriod::Day, CivitaiSort::Newest, 1, std::nullopt},
         "https://api.test/api/v1/images?limit=60&period=Day&sort=Newest&browsingLevel=1"},
        {"other words", {CivitaiPeriod::Week, CivitaiSort::MostCollected, 12, std::nullopt},
         "https://api.test/api/v1/images?limit=60&period=Week&sort=Most+Collected&browsingLevel=12"},
        {"year, oldest", {CivitaiPeriod::Year, CivitaiSort::Oldest, 2, std::nullopt},
         "https://api.test/api/v1/images?limit=60&period=Year&sort=Oldest&browsingLevel=2"},
        {"empty cursor: no pair", {CivitaiPeriod::Month, CivitaiSort::MostReactions, 3, ""},
         "https://api.test/api/v1/images?limit=60&period=Month&sort=Most+Reactions&browsingLevel=3"},
        {"a bar is escaped", {CivitaiPeriod::Month, CivitaiSort::MostReactions, 3, "a|b"},
         "https://api.test/api/v1/images?limit=60&period=Month&sort=Most+Reactions&browsingLevel=3&cursor=a%7Cb"},
        {"space, star, tilde, non-ASCII", {CivitaiPeriod::Month, CivitaiSort::MostReactions, 3, "a b*~\xC3\xA9"},
         "https://api.test/api/v1/images?limit=60&period=Month&sort=Most+Reactions&browsingLevel=3&cursor=a+b*%7E%C3%A9"},
        {"reserved characters", {CivitaiPeriod::Month, CivitaiSort::MostReactions, 3, "1&x=2#3/?+%"},
         "https://api.test/api/v1/images?limit=60&period=Month&sort=Most+Reactions&browsingLevel=3&cursor=1%26x%3D2%233%2F%3F%2B%25"},
        {"level 0", {CivitaiPeriod::Month, CivitaiSort::MostReactions, 0, std::nullopt}, nullptr},
        {"level 32", {CivitaiPeriod::Month, CivitaiSort::MostReactions, 32, std::nullopt}, nullptr},
        {"level 255", {CivitaiPeriod::Month, CivitaiSort::MostReactions, 255, "c"}, nullptr},
    };
    for (const auto& c : cases) {
        auto url = api::request_url(c.query, kEndpoint);
        if (c.url == nullptr) {
            // ASSERT stops the test before url.error() is read from a result that unexpectedly
            // holds a value.
            ASSERT_FALSE(url) << c.what;
            EXPECT_EQ(url.error(), AppError(AppErrorCode::InvalidInput, "Select at least one content rating.")) << c.what;
        } else {
            // Likewise stops before a refused result is dereferenced; the error message goes into
            // the failure output.
            ASSERT_TRUE(url) << c.what << ": " << url.error().message();
            EXPECT_EQ(url->text(), c.url) << c.what;
        }
    }
    // The level is judged before the address: a broken endpoint is reported only for a usable level.
    EXPECT_EQ(api::request_url({CivitaiPeriod::Month, CivitaiSort::MostReactions, 0, {}}, "no url").error().code(),
              AppErrorCode::InvalidInput);
    // Level 3 passes the level check, so the unparsable "no url" endpoint is what fails, and as
    // Internal rather than InvalidInput.
    auto broken = api::request_url({CivitaiPeriod::Month, CivitaiSort::MostReactions, 3, {}}, "no url");
    ASSERT_FALSE(broken);
    EXPECT_EQ(broken.error().code(), AppErrorCode::Internal);
    // Only the prefix is fixed; the rest is the address parser's own description.
    EXPECT_TRUE(broken.error().message().starts_with("Invalid Civitai request URL: ")) << broken.error().message();
}

TEST(ParsePage, MapsItemsAndCursor) {
    i18n::set_current(i18n::Locale::En);
    // Builds an expected item with no hash, a 1×1 size, Image kind and favorite false, which every
    // case here expects, even the item marked nsfw.
    const auto image = [](std::int64_t id, std::string url, std::optional<std::string> hash = std::nullopt,
                          std::uint32_t width = 1, std::uint32_t height = 1,
                          library::MediaKind kind = library::MediaKind::Image) {
        return CivitaiImage{id, std::move(url), std::move(hash), width, height, kind, false};
    };
    // Cursor rules: absent, null, empty string, array or boolean give none; a number is kept as
    // its text (12345 gives "12345", 1.5 gives "1.5"); a string is kept untrimmed. Items have
    // their url trimmed; type "image", null or absent means Image and only lowercase "video" means
    // Video. An item with another type or a missing, blank or U+3000-only url is dropped while the
    // page survives. Width 0 becomes 1, an empty hash becomes none, ids span all of int64, widths
    // all of uint32, and order is kept.
    struct Case {
        const char* what;
        const char* body;
        CivitaiPage page;
    } cases[] = {
        {"empty page, null cursor", R"({"items":[],"metadata":{"nextCursor":null}})", {{}, std::nullopt}},
        {"no metadata", R"({"items":[]})", {{}, std::nullopt}},
        {"null metadata", R"({"items":[],"metadata":null})", {{}, std::nullopt}},
        {"numeric cursor", R"({"items":[],"metadata":{"nextCursor":12345}})", {{}, "12345"}},
        {"fractional cursor", R"({"items":[],"metadata":{"nextCursor":1.5}})", {{}, "1.5"}},
        {"string cursor, not trimmed", R"({"items":[],"metadata":{"nextCursor":" 7|x "}})", {{}, " 7|x "}},
        {"empty cursor", R"({"items":[],"metadata":{"nextCursor":""}})", {{}, std::nullopt}},
        {"cursor of other types", R"({"items":[],"metadata":{"nextCursor":[1],"other":1}})", {{}, std::nullopt}},
        {"boolean cursor", R"({"items":[],"metadata":{"nextCursor":true}})", {{}, std::nullopt}},
        {"a full item",
         R"({"items":[{"id":7,"url":" https://i.test/a.png ","hash":"LKO2","type":"image","width":640,"height":480,"nsfw":true}],"metadata":{"nextCursor":"n"}})",
         {{image(7, "https://i.test/a.png", "LKO2", 640, 480)}, "n"}},
        {"a video", R"({"items":[{"id":8,"url":"https://i.test/v.mp4","type":"video"}]})",
         {{image(8, "https://i.test/v.mp4", std::nullopt, 1, 1, library::MediaKind::Video)}, std::nullopt}},
        {"dropped: Video in capitals, unknown type, no url, blank url, U+3000-only url",
         R"({"items":[{"id":1,"url":"u","type":"Video"},{"id":2,"url":"u","type":"audio"},{"id":3},
                      {"id":4,"url":"  \t"},{"id":5,"url":"\u3000"},{"id":6,"url":"kept"}]})",
         {{image(6, "kept")}, std::nullopt}},
        {"nulls are absent; zero width becomes 1; empty hash is none",
         R"({"items":[{"id":9,"url":"u","hash":"","type":null,"width":0,"height":null}]})", {{image(9, "u")}, std::nullopt}},
        {"largest sizes and ids", R"({"items":[{"id":-9223372036854775808,"url":"u","width":4294967295,"height":2}]})",
         {{image(INT64_MIN, "u", std::nullopt, 4294967295u, 2)}, std::nullopt}},
        {"order is kept", R"({"items":[{"id":2,"url":"b"},{"id":1,"url":"a"}]})", {{image(2, "b"), image(1, "a")}, std::nullopt}},
    };
    for (const auto& c : cases) {
        auto page = api::parse_page(c.body);
        ASSERT_TRUE(page) << c.what << ": " << page.error().message();
        EXPECT_EQ(*page, c.page) << c.what;
    }
}

TEST(ParsePage, RefusesUnreadableBodiesWhole) {
    i18n::set_current(i18n::Locale::En);
    // Each body must fail as a whole: not an object, items absent, null or not an array, an item
    // not an object, a missing id, an id that is a string, 1.0 or beyond int64, a width negative
    // or beyond uint32, a url, hash or type of the wrong JSON type, metadata that is not an
    // object, a duplicate key at any level, or a raw \xFF byte in a string. A missing url only
    // drops its item, but a url of the wrong type spoils the page.
    const char* bodies[] = {
        "",
        "<html>busy</html>",
        "[]",
        R"({"metadata":{}})",
        R"({"items":null})",
        R"({"items":{}})",
        R"({"items":[{"url":"u"}]})",                           // no id
        R"({"items":[{"id":1,"url":"u"},{"id":2,"width":-1}]})",  // one bad item spoils the page
        R"({"items":[{"id":"1"}]})",
        R"({"items":[{"id":1.0}]})",
        R"({"items":[{"id":9223372036854775808}]})",
        R"({"items":[{"id":1,"width":4294967296}]})",
        R"({"items":[{"id":1,"url":5}]})",
        R"({"items":[{"id":1,"hash":false}]})",
        R"({"items":[{"id":1,"type":1}]})",
        R"({"items":[5]})",
        R"({"items":[],"metadata":"x"})",
        R"({"items":[],"items":[]})",
        R"({"items":[{"id":1,"id":2}]})",
        R"({"items":[],"metadata":{"nextCursor":1,"nextCursor":2}})",
        "{\"items\":[{\"id\":1,\"url\":\"\xFF\"}]}",
    };
    for (const char* body : bodies) {
        auto page = api::parse_page(body);
        ASSERT_FALSE(page) << body;
        // Unreadable bodies carry the Network code, like failed statuses, with a fixed English
        // prefix.
        EXPECT_EQ(page.error().code(), AppErrorCode::Network) << body;
        EXPECT_TRUE(page.error().message().starts_with("Couldn't read the data returned by Civitai: "))
            << page.error().message();
    }
}

// The detail is "error" when it is a string, even an empty one (giving a trailing ": "), else
// "error.message" when that is a string, else a top-level "message" string. A non-JSON body, a
// JSON string or an array under "error" leaves only the status.
TEST(HttpError, TakesTheFirstStringDetail) {
    i18n::set_current(i18n::Locale::En);
    struct Case {
        std::uint16_t status;
        const char* body;
        const char* message;
    } cases[] = {
        {404, R"({"error":{"message":"No such page"}})", "Civitai returned an error (404): No such page"},
        {500, "<html><body>Internal error</body></html>", "Civitai returned an error (500)"},
        {400, R"({"error":"bad cursor","message":"later"})", "Civitai returned an error (400): bad cursor"},
        {429, R"({"error":5,"message":"slow down"})", "Civitai returned an error (429): slow down"},
        {503, R"({"error":""})", "Civitai returned an error (503): "},
        {502, R"({"error":[{"message":"x"}]})", "Civitai returned an error (502)"},
        {302, "", "Civitai returned an error (302)"},
        {418, R"("just text")", "Civitai returned an error (418)"},
    };
    for (const auto& c : cases) {
        // http_error returns the AppError itself rather than a Result.
        EXPECT_EQ(api::http_error(c.status, c.body), AppError(AppErrorCode::Network, c.message)) << c.body;
    }
}

// The Kind alone picks the wording: TimedOut and ConnectFailed get fixed text and drop the
// library's description, while Other keeps it after the prefix.
TEST(NetworkError, TimeOutComesFirstThenConnect) {
    i18n::set_current(i18n::Locale::En);
    using Kind = NetworkFailure::Kind;
    EXPECT_EQ(api::network_error({Kind::TimedOut, "Connection timed out after 10001 milliseconds"}),
              AppError(AppErrorCode::Network, "Couldn't reach Civitai: the request timed out"));
    EXPECT_EQ(api::network_error({Kind::ConnectFailed, "Failed to connect"}),
              AppError(AppErrorCode::Network, "Couldn't reach Civitai: couldn't connect"));
    EXPECT_EQ(api::network_error({Kind::Other, "Recv failure: Connection reset by peer"}),
              AppError(AppErrorCode::Network, "Couldn't reach Civitai: Recv failure: Connection reset by peer"));
}

TEST(CivitaiQueryReader, ReadsObjectsAndArraysOnly) {
    struct Case {
        const char* json;
        std::optional<CivitaiQuery> query;  // none: refused
    } cases[] = {
        {R"({"period":"month","sort":"mostReactions","browsingLevel":3})",
         CivitaiQuery{CivitaiPeriod::Month, CivitaiSort::MostReactions, 3, std::nullopt}},
        {R"({"period":"allTime","sort":"oldest","browsingLevel":0,"cursor":null})",
         CivitaiQuery{CivitaiPeriod::AllTime, CivitaiSort::Oldest, 0, std::nullopt}},
        {R"({"period":"day","sort":"newest","browsingLevel":255,"cursor":"c"})",
         CivitaiQuery{CivitaiPeriod::Day, CivitaiSort::Newest, 255, "c"}},
        {R"(["week","mostCollected",31,"x"])", CivitaiQuery{CivitaiPeriod::Week, CivitaiSort::MostCollected, 31, "x"}},
        {R"(["week","mostCollected",31])", std::nullopt},
        {R"({"period":"month","sort":"mostReactions","browsingLevel":3,"limit":60})", std::nullopt},
        {R"({"period":"month","sort":"mostReactions"})", std::nullopt},
        {R"({"period":"Month","sort":"mostReactions","browsingLevel":3})", std::nullopt},
        {R"({"period":"month","sort":"mostReactions","browsingLevel":256})", std::nullopt},
        {R"({"period":"month","sort":"mostReactions","browsingLevel":-1})", std::nullopt},
        {R"({"period":"month","sort":"mostReactions","browsingLevel":3.0})", std::nullopt},
        {R"({"period":"month","sort":"mostReactions","browsingLevel":3,"cursor":5})", std::nullopt},
        {R"("month")", std::nullopt},
    };
    for (const auto& c : cases) {
        auto value = json::parse(c.json);
        // Each text is valid JSON, so only the reading into a query can fail.
        ASSERT_TRUE(value) << c.json;
        auto query = read_civitai_query(*value);
        // Presence is compared first, and values only when both sides hold one.
        EXPECT_EQ(query.has_value(), c.query.has_value()) << c.json;
        if (query && c.query) {
            EXPECT_EQ(*query, *c.query) << c.json;
        }
    }
}

// Keys are written in a fixed order, with the hash under blurHash and null when absent, kind in
// lowercase, and nextCursor null or a string after the items.
TEST(CivitaiPageJson, WritesKeysInOrderAndNulls) {
    CivitaiPage page{{CivitaiImage{42, "https://i.test/a.png", std::nullopt, 3, 4, library::MediaKind::Video, true},
                      CivitaiImage{43, "u", "LK", 1, 1, library::MediaKind::Image, false}},
                     std::nullopt};
    EXPECT_EQ(to_json(page).dump(),
              R"({"items":[{"id":42,"url":"https://i.test/a.png","blurHash":null,"width":3,"height":4,"kind":"video","favorite":true},)"
              R"({"id":43,"url":"u","blurHash":"LK","width":1,"height":1,"kind":"image","favorite":false}],"nextCursor":null})");
    EXPECT_EQ(to_json(CivitaiPage{{}, "c"}).dump(), R"({"items":[],"nextCursor":"c"})");
}

}  // namespace
}  // namespace quorvane_lib::civitai
