/*
 * Tests the JSON reader: parse refuses an object with a key given twice at any depth, naming the
 * first such key, and gives the underlying parser's "parse error" text for malformed input;
 * read_integer takes only whole numbers within the target type's range.
 */
#include <gtest/gtest.h>

#include "json/parse.hpp"

namespace quorvane_lib::json {
namespace {

TEST(JsonParse, RefusesAMemberGivenTwiceAtAnyDepth) {
    struct Case {
        const char* text;
        // Keys count as equal after unescaping, and only within one object, not across siblings or
        // levels.
        const char* error;  // nullptr: parses
    } cases[] = {
        {R"({"a":1,"b":2})", nullptr},
        {R"({"a":1,"a":1})", "duplicate field `a`"},
        {R"({"a":{"x":1},"b":{"x":2}})", nullptr},  // equal keys in sibling objects are fine
        {R"({"a":{"x":1,"y":{"z":1,"z":2}}})", "duplicate field `z`"},
        {R"([{"k":1},{"k":1,"k":2}])", "duplicate field `k`"},
        {R"({"a":[{"a":1}],"b":{"a":{"a":0}}})", nullptr},
        {R"({"\u0061":1,"a":2})", "duplicate field `a`"},  // the same key after unescaping
        {R"({"a":1,"a":2,"b":3,"b":4})", "duplicate field `a`"},  // the first one is named
    };
    for (const auto& c : cases) {
        auto parsed = parse(c.text);
        if (c.error == nullptr) {
            EXPECT_TRUE(parsed) << c.text << ": " << parsed.error();
        } else {
            ASSERT_FALSE(parsed) << c.text;
            EXPECT_EQ(parsed.error(), c.error) << c.text;
        }
    }
}

TEST(JsonParse, MalformedTextGivesTheParsersError) {
    // Empty, unfinished, trailing-comma, missing-separator and bad-byte texts must all fail with
    // the parser's own error.
    for (const char* text : {"", "{", "dark", R"({"a":1,})", "[1 2]", "\"\xff\""}) {
        auto parsed = parse(text);
        ASSERT_FALSE(parsed) << text;
        EXPECT_NE(parsed.error().find("parse error"), std::string::npos) << parsed.error();
    }
}

TEST(JsonRead, IntegersAreRefusedWithAFractionOrOutOfRange) {
    struct Case {
        const char* text;
        bool ok;
    } cases[] = {
        {"0", true}, {"4294967295", true}, {"4294967296", false}, {"-1", false},
        {"280.0", false}, {"2.8e2", false}, {"\"280\"", false}, {"true", false}, {"null", false},
    };
    for (const auto& c : cases) {
        // Every text here parses, so value() is taken directly; only the integer read may fail.
        auto read = read_integer<std::uint32_t>(parse(c.text).value(), "u32");
        EXPECT_EQ(bool(read), c.ok) << c.text;
    }
    // A whole value written as a float is refused as a wrong type, while an integer outside the
    // range is refused as a wrong value.
    EXPECT_EQ(read_integer<std::uint32_t>(parse("280.0").value(), "u32").error(),
              "invalid type: floating point `280.0`, expected u32");
    EXPECT_EQ(read_integer<std::uint8_t>(parse("256").value(), "u8").error(), "invalid value: integer `256`, expected u8");
}

}  // namespace
}  // namespace quorvane_lib::json
