/*
 * Tests how language tags map to the three supported locales, their wire and debug names, and the
 * process-wide current locale kept as one byte. The default is checked in a separately started
 * child process. The other tests set the byte, and a fixture sets Simplified Chinese back after
 * each test.
 */
#include "i18n/locale.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>

#include "i18n/messages.hpp"

namespace quorvane_lib::i18n {
namespace {

TEST(Locale, FromTagMapsThePrimarySubtag) {
    struct Case {
        std::string_view tag;
        std::optional<Locale> expected;
    } cases[] = {
        {"zh-Hans-CN", Locale::ZhCn}, {"zh_TW", Locale::ZhCn}, {"ZH", Locale::ZhCn},  {"Zh", Locale::ZhCn},
        {"zh-CN", Locale::ZhCn},      {"zh", Locale::ZhCn},    {"en-US", Locale::En}, {"EN_gb", Locale::En},
        {"en", Locale::En},           {"ja-JP", Locale::Ja},   {"JA", Locale::Ja},    {"ja_JP.UTF-8", Locale::Ja},
        {"pt-BR", std::nullopt},      {"english", std::nullopt}, {"", std::nullopt},  {"-en", std::nullopt},
        {"_zh", std::nullopt},        {"e", std::nullopt},     {"enx", std::nullopt}, {"en.UTF-8", std::nullopt},
        {"ｅｎ", std::nullopt},       {"zh\xc3\xa9", std::nullopt}, {"ÉN", std::nullopt}, {" en", std::nullopt},
        {"C", std::nullopt},          {"POSIX", std::nullopt},
    };
    // Only a primary subtag of exactly two ASCII letters, in any case, followed by the end, - or
    // _, matches. So en.UTF-8, enx, leading separators or spaces, full-width or accented letters,
    // and C or POSIX give no locale. ja_JP.UTF-8 works because the dot comes after the region, and
    // every zh tag maps to ZhCn.
    for (const Case& c : cases) EXPECT_EQ(locale::from_tag(c.tag), c.expected) << "tag \"" << c.tag << "\"";
}

TEST(Locale, WireAndDiagnosticNames) {
    struct Case {
        Locale value;
        std::string_view wire;
        std::string_view debug;
    } cases[] = {{Locale::ZhCn, "zh-CN", "ZhCn"}, {Locale::En, "en", "En"}, {Locale::Ja, "ja", "Ja"}};
    for (const Case& c : cases) {
        EXPECT_EQ(locale::wire_name(c.value), c.wire);
        EXPECT_EQ(locale::debug_name(c.value), c.debug);
        // Each wire name must read back as the same locale through from_tag.
        EXPECT_EQ(locale::from_tag(c.wire), c.value);
    }
}

// Runs in a freshly started copy of this test program, so no other test has touched the byte.
TEST(CurrentLanguage, IsSimplifiedChineseBeforeAnyIsApplied) {
    // The threadsafe style runs the child by re-executing the test binary rather than forking from
    // the current process state.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            const bool chinese = current_locale() == Locale::ZhCn && current().menu_quit() == "退出 Quorvane";
            std::exit(chinese ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

class CurrentLanguageByte : public testing::Test {
protected:
    // Sets the default back after each test so a byte set here cannot leak into later tests in the
    // same process.
    void TearDown() override { set_current(Locale::ZhCn); }
};

TEST_F(CurrentLanguageByte, AnyValueButOneOrTwoReadsAsSimplifiedChinese) {
    struct Case {
        std::uint8_t raw;
        Locale expected;
        std::string_view menu_quit;
    } cases[] = {
        {0, Locale::ZhCn, "退出 Quorvane"}, {1, Locale::En, "Quit Quorvane"},   {2, Locale::Ja, "Quorvane を終了"},
        {3, Locale::ZhCn, "退出 Quorvane"}, {255, Locale::ZhCn, "退出 Quorvane"}, {128, Locale::ZhCn, "退出 Quorvane"},
    };
    for (const Case& c : cases) {
        // Raw 1 and 2 select English and Japanese; 0 and any other value, such as 3, 128 or 255,
        // falls back to Simplified Chinese along with its catalogue.
        set_current_raw(c.raw);
        EXPECT_EQ(current_locale(), c.expected) << int(c.raw);
        EXPECT_EQ(current().menu_quit(), c.menu_quit) << int(c.raw);
    }
    for (const Locale value : {Locale::En, Locale::Ja, Locale::ZhCn}) {
        set_current(value);
        EXPECT_EQ(current_locale(), value);
        // current() must hand back the very catalogue object messages_for gives for that locale,
        // compared by address.
        EXPECT_EQ(&current(), &messages_for(value));
    }
}

}  // namespace
}  // namespace quorvane_lib::i18n
