/*
 * Checks the front end embedded in the program: exactly three stored assets (the page, one script
 * and one style sheet), which request paths serve() answers, that what it serves is larger than
 * the stored Brotli bytes, and that a damaged stream makes decompress() fail with an Internal
 * error instead of returning part of a file. assets() lists the stored entries and find() looks
 * one up by path.
 */
#include "app/embedded_frontend.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ef = quorvane_lib::app::embedded_frontend;

namespace {

TEST(EmbeddedFrontend, HoldsThePageOneScriptAndOneStyleSheet) {
    const auto table = ef::assets();
    ASSERT_EQ(table.size(), 3u);
    int scripts = 0;
    int styles = 0;
    for (const auto& asset : table) {
        if (asset.path.ends_with(".js")) ++scripts;
        if (asset.path.ends_with(".css")) ++styles;
        // Every asset other than the page is stored under /assets/.
        if (asset.path != "/index.html") {
            EXPECT_TRUE(asset.path.starts_with("/assets/")) << asset.path;
        }
    }
    EXPECT_EQ(scripts, 1);
    EXPECT_EQ(styles, 1);
}

TEST(EmbeddedFrontend, PageNamesTheOtherTwoFilesAndHasNoInlineScript) {
    const auto page = ef::serve("/index.html");
    ASSERT_TRUE(page);
    EXPECT_EQ(page->content_type, "text/html; charset=utf-8");
    EXPECT_NE(page->body.find("<div id=\"root\"></div>"), std::string::npos);
    for (const auto& asset : ef::assets()) {
        if (asset.path == "/index.html") continue;
        // The page must mention each other asset by its stored path, so the page's links and the
        // stored names agree.
        EXPECT_NE(page->body.find(std::string(asset.path)), std::string::npos) << asset.path;
    }
    // Every script element loads a file: the content-security policy allows no inline script.
    size_t at = 0;
    int scripts = 0;
    while ((at = page->body.find("<script", at)) != std::string::npos) {
        const auto end = page->body.find('>', at);
        // The opening tag must carry a src under /assets/ and be followed at once by the closing
        // tag, leaving no room for inline code.
        EXPECT_NE(page->body.substr(at, end - at).find(" src=\"/assets/"), std::string::npos);
        EXPECT_EQ(page->body.compare(end + 1, 9, "</script>"), 0);
        ++scripts;
        // Continuing from the tag's end moves the next search past this element.
        at = end;
    }
    EXPECT_EQ(scripts, 1);
}

TEST(EmbeddedFrontend, ServesEachPathDecompressedAndNothingElse) {
    struct Case {
        const char* path;
        bool found;
    } cases[] = {
        {"/index.html", true}, {"/", true},        {"/index.htm", false},       {"/assets/", false},
        {"", false},           {"/../index.html", false}, {"/INDEX.HTML", false}, {"/assets/x.js", false},
    };
    for (const auto& c : cases) {
        // Only the stored paths and "/" are found; paths that differ in case, use dots or name a
        // file that is not stored are not.
        EXPECT_EQ(ef::serve(c.path).has_value(), c.found) << c.path;
    }
    for (const auto& asset : ef::assets()) {
        const auto served = ef::serve(asset.path);
        ASSERT_TRUE(served) << asset.path;
        // Each served body is longer than its stored bytes, which shows the stored form is
        // compressed and serve() expands it.
        EXPECT_GT(served->body.size(), asset.brotli.size()) << "stored compressed: " << asset.path;
        EXPECT_EQ(served->content_type, asset.content_type);
    }
}

TEST(EmbeddedFrontend, CorruptStreamsFailInsteadOfServingPartialFiles) {
    const auto& page = *ef::find("/index.html");
    const std::vector<unsigned char> whole(page.brotli.begin(), page.brotli.end());
    struct Case {
        const char* name;
        std::vector<unsigned char> bytes;
    } cases[] = {
        {"truncated", std::vector<unsigned char>(whole.begin(), whole.begin() + static_cast<long>(whole.size() / 2))},
        {"empty", {}},
        {"garbage", {0xff, 0xff, 0xff, 0xff, 0x00, 0x13}},
        {"trailing bytes", [&] {
             auto v = whole;
             v.push_back(0x42);
             return v;
         }()},
    };
    for (const auto& c : cases) {
        // Each damaged form must fail: half the stream, no bytes at all, bytes that are not a
        // valid stream, and a whole stream with one extra byte after its end.
        const auto result = ef::decompress(c.bytes);
        ASSERT_FALSE(result) << c.name;
        EXPECT_EQ(result.error().code(), quorvane_lib::AppErrorCode::Internal) << c.name;
    }
    // The undamaged stream still decodes, so the failures above are caused by the damage.
    EXPECT_TRUE(ef::decompress(whole));
}

}  // namespace
