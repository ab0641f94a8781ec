/*
 * Checks the request helpers against tables of cases. parse_range turns an optional Range header
 * and a file size into a whole file, one byte range or an unsatisfiable request. decode_file_path
 * percent-decodes an absolute path and refuses dot segments, escaped separators, empty names and
 * bad escapes. split_token takes the first path segment as a token, and same_token compares tokens
 * exactly.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <limits>
#include <optional>
#include <string>
#include <variant>

#include "framework/assets/request.hpp"

namespace quorvane_lib::framework::assets {
namespace {

TEST(AssetRequest, RangeHeaderAgainstAFileOf1000Bytes) {
    // An impossible value. first and last are only read for Part cases, so other cases leave them
    // at this value.
    constexpr std::uint64_t kNone = std::numeric_limits<std::uint64_t>::max();
    enum Answer { Whole, Part, Past };
    struct Case {
        std::optional<std::string> header;
        Answer answer;
        std::uint64_t first = kNone;
        std::uint64_t last = kNone;
    } cases[] = {
        {std::nullopt, Whole},
        {"bytes=0-0", Part, 0, 0},                    // first byte
        {"bytes=999-999", Part, 999, 999},            // last byte
        {"bytes=500-", Part, 500, 999},               // from N to the end
        {"bytes=-100", Part, 900, 999},               // suffix
        {"bytes=-5000", Part, 0, 999},                // suffix longer than the file
        {"bytes=0-5000", Part, 0, 999},               // end clamped
        {"bytes=0-99999999999999999999999", Part, 0, 999},  // end too big to hold
        {" bytes=10-19 ", Part, 10, 19},
        {"BYTES=10-19", Part, 10, 19},                // the unit ignores case
        {"bytes=10-19,", Part, 10, 19},               // empty list elements are allowed
        {"bytes=1000-", Past},                        // past the end
        {"bytes=1000-1005", Past},
        {"bytes=99999999999999999999999-", Past},
        {"bytes=-0", Past},
        {"bytes=5-2", Whole},                         // not a range: the header is ignored
        {"bytes=0-1,5-6", Whole},                     // several ranges: the whole file
        {"items=0-1", Whole},
        {"bytes=", Whole},
        {"bytes=-", Whole},
        {"bytes=a-b", Whole},
        {"bytes=1-2x", Whole},
        {"bytes=+1-2", Whole},
        {"bytes 0-1", Whole},
    };
    for (const auto& c : cases) {
        const std::string what = c.header.value_or("(none)");
        // Example: "bytes=-100" against 1000 bytes asks for the last 100 bytes, so the expected
        // range is 900 to 999, inclusive. "bytes=-0" asks for no bytes and counts as past the end.
        auto answer = parse_range(c.header, 1000);
        switch (c.answer) {
            // A header that parses but is not a single usable range gives WholeFile, not an error.
            // Examples are a reversed range, several ranges, another unit or a stray character.
            case Whole: EXPECT_TRUE(std::holds_alternative<WholeFile>(answer)) << what; break;
            case Past: EXPECT_TRUE(std::holds_alternative<Unsatisfiable>(answer)) << what; break;
            case Part:
                ASSERT_TRUE(std::holds_alternative<ByteRange>(answer)) << what;
                EXPECT_EQ(std::get<ByteRange>(answer).first, c.first) << what;
                EXPECT_EQ(std::get<ByteRange>(answer).last, c.last) << what;
                break;
        }
    }
}

// A file of zero bytes has no first byte, so even a suffix range or a range starting at 0 cannot
// be satisfied.
TEST(AssetRequest, EveryRangeOfAnEmptyFileIsPastTheEnd) {
    for (const char* header : {"bytes=0-", "bytes=0-0", "bytes=-1"}) {
        EXPECT_TRUE(std::holds_alternative<Unsatisfiable>(parse_range(header, 0))) << header;
    }
}

TEST(AssetRequest, FilePathDecoding) {
    struct Case {
        const char* encoded;
        std::optional<std::string> path;  // none: refused
        // A refused case that names no fault expects Malformed. Only dot segments expect
        // Traversal.
        PathFault fault = PathFault::Malformed;
    } cases[] = {
        {"/home/ann/Pics/a.jpg", "/home/ann/Pics/a.jpg"},
        {"/home/ann/My%20Pics/%23%3F%25.jpg", "/home/ann/My Pics/#?%.jpg"},
        {"/%E5%9B%BE/%E7%89%87.png", "/\xE5\x9B\xBE/\xE7\x89\x87.png"},
        {"/a/..b/c..", "/a/..b/c.."},  // dots inside a name are a name
        {"/a/../etc/passwd", std::nullopt, PathFault::Traversal},
        {"/a/%2e%2e/etc/passwd", std::nullopt, PathFault::Traversal},
        {"/a/%2E%2e/etc/passwd", std::nullopt, PathFault::Traversal},
        {"/a/./b", std::nullopt, PathFault::Traversal},
        {"/a/%2e/b", std::nullopt, PathFault::Traversal},
        {"/..", std::nullopt, PathFault::Traversal},
        {"/a/b/..", std::nullopt, PathFault::Traversal},
        {"/a/%2F../b", std::nullopt},  // an escaped separator never splits a name
        {"/a//b", std::nullopt},
        {"/a/b/", std::nullopt},
        {"/", std::nullopt},
        {"", std::nullopt},
        {"a/b", std::nullopt},
        {"/a/%00b", std::nullopt},
        {"/a/%zzb", std::nullopt},
        {"/a/b%2", std::nullopt},
    };
    for (const auto& c : cases) {
        auto decoded = decode_file_path(c.encoded);
        if (c.path) {
            ASSERT_TRUE(std::holds_alternative<std::filesystem::path>(decoded)) << c.encoded;
            // The decoded bytes are compared as a string, including the multibyte sequences of the
            // third case.
            EXPECT_EQ(std::get<std::filesystem::path>(decoded).string(), *c.path) << c.encoded;
        } else {
            ASSERT_TRUE(std::holds_alternative<PathFault>(decoded)) << c.encoded;
            EXPECT_EQ(std::get<PathFault>(decoded), c.fault) << c.encoded;
        }
    }
}

TEST(AssetRequest, TokenSegment) {
    // The token is the first segment, and the rest keeps its leading slash, so it can be decoded
    // as an absolute path.
    auto parts = split_token("/abc/home/a.jpg");
    ASSERT_TRUE(parts);
    EXPECT_EQ(parts->token, "abc");
    EXPECT_EQ(parts->rest, "/home/a.jpg");
    // A token with nothing after it leaves an empty rest. A lone slash or a path without a leading
    // slash gives no parts at all.
    EXPECT_EQ(split_token("/abc")->rest, "");
    EXPECT_FALSE(split_token("/"));
    EXPECT_FALSE(split_token("abc/home"));

    EXPECT_TRUE(same_token("secret", "secret"));
    // The comparison is exact: case, length, a prefix and an extension all make tokens unequal,
    // and an empty offer never matches.
    for (const char* offered : {"", "secreT", "secre", "secrets", "Secret", "x"}) {
        EXPECT_FALSE(same_token(offered, "secret")) << offered;
    }
}

}  // namespace
}  // namespace quorvane_lib::framework::assets
