#include "text/utf8.hpp"

#include <gtest/gtest.h>

namespace {

namespace utf8 = quorvane_lib::text::utf8;

TEST(Utf8, ReadsIllFormedBytesAsReplacementCharacters) {
    const std::string r = "\xEF\xBF\xBD";
    struct Case {
        std::string bytes;
        std::string text;
        bool valid;
    } cases[] = {
        {"plain", "plain", true},
        {"\xE7\x85\xA7\xE7\x89\x87.jpg", "\xE7\x85\xA7\xE7\x89\x87.jpg", true},
        {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80", true},
        {"a\xFF" "b", "a" + r + "b", false},
        {"\xE2\x82" "A", r + "A", false},            // a truncated sequence is one replacement
        {"\xE2\x82", r, false},                      // also at the end
        {"\xC0\xAF", r + r, false},                  // overlong forms are two bad bytes
        {"\xED\xA0\x80", r + r + r, false},          // surrogates
        {"\xF4\x90\x80\x80", r + r + r + r, false},  // above U+10FFFF
        {"\x80\x80", r + r, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(utf8::lossy(c.bytes), c.text) << c.bytes;
        EXPECT_EQ(utf8::is_valid(c.bytes), c.valid) << c.bytes;
    }
}

TEST(Utf8, TrimsUnicodeWhiteSpaceAtBothEnds) {
    struct Case {
        std::string bytes;
        std::string trimmed;
    } cases[] = {
        {"  https://x/a.png\t\n", "https://x/a.png"},
        {"\xE3\x80\x80", ""},                                   // U+3000 alone
        {"\xC2\xA0" "a b" "\xE2\x80\xAF", "a b"},                 // U+00A0 and U+202F; inner blanks stay
        {"\xC2\x85\xE1\x9A\x80x\xE2\x80\xA8\xE2\x80\xA9", "x"},  // U+0085, U+1680, U+2028, U+2029
        {"\xE2\x80\x8Bx", "\xE2\x80\x8Bx"},                     // U+200B is not white space
        {"\xFF \x80", "\xFF \x80"},                               // ill-formed ends are kept
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(utf8::trim_white_space(c.bytes), c.trimmed) << c.bytes;
}

}  // namespace
