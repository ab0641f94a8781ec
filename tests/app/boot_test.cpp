/*
 * Checks the payload app_boot builds for a window's page: the order of its keys and their values,
 * which window label may take the pending main-window section, how an unknown label fails, and how
 * a data folder path that is not valid UTF-8 is carried. Each case uses its own PendingSection,
 * because app_boot may take the stored section out of it.
 */
#include "app/boot.hpp"

#include <gtest/gtest.h>

#include "i18n/locale.hpp"

namespace {

using quorvane_lib::app::boot::app_boot;
using quorvane_lib::i18n::Locale;
using quorvane_lib::settings::Settings;
using quorvane_lib::window::MainSection;
using quorvane_lib::window::main_window::PendingSection;

TEST(AppBoot, WritesTheSixKeysInOrder) {
    PendingSection pending;
    auto payload = app_boot("carousel", Settings{}, Locale::Ja, pending, "/home/u/.local/share/com.quorvane");
    ASSERT_TRUE(payload);
    std::vector<std::string> keys;
    for (const auto& item : payload->items()) keys.push_back(item.key());
    // Order is part of what is checked: the payload's items are compared as a sequence, not as a
    // set.
    EXPECT_EQ(keys, (std::vector<std::string>{"window", "version", "settings", "systemLocale", "section", "dataDir"}));
    EXPECT_EQ((*payload)["window"], "carousel");
    EXPECT_EQ((*payload)["version"], "1.0.0");
    EXPECT_EQ((*payload)["settings"]["theme"], "system");
    EXPECT_EQ((*payload)["systemLocale"], "ja");
    // The section key is written as null, not left out, when no section is pending.
    EXPECT_TRUE((*payload)["section"].is_null());
    EXPECT_EQ((*payload)["dataDir"], "/home/u/.local/share/com.quorvane");
}

TEST(AppBoot, OnlyTheMainWindowTakesThePendingSection) {
    struct Case {
        const char* label;
        const char* section;       // in the payload, or nullptr for null
        bool still_pending;
    } cases[] = {
        {"carousel", nullptr, true},
        {"desktop", nullptr, true},
        {"main", "civitai", false},
    };
    for (const auto& c : cases) {
        PendingSection pending;
        pending.store(MainSection::Civitai);
        auto payload = app_boot(c.label, Settings{}, Locale::En, pending, "/d");
        ASSERT_TRUE(payload) << c.label;
        if (c.section) {
            EXPECT_EQ((*payload)["section"], c.section) << c.label;
        } else {
            EXPECT_TRUE((*payload)["section"].is_null()) << c.label;
        }
        // take() still finds the section only where app_boot left it alone; for main it was taken,
        // so nothing remains.
        EXPECT_EQ(pending.take().has_value(), c.still_pending) << c.label;
    }
    PendingSection pending;
    pending.store(MainSection::Settings);
    EXPECT_EQ((*app_boot("main", Settings{}, Locale::En, pending, "/d"))["section"], "settings");
    // The first main boot took the section, so a second one finds none and writes null.
    EXPECT_TRUE((*app_boot("main", Settings{}, Locale::En, pending, "/d"))["section"].is_null()) << "taken once";
}

TEST(AppBoot, AnUnknownLabelFailsAndLeavesThePendingSection) {
    // Labels are matched exactly: a different case, a trailing space and the empty string all
    // count as unknown.
    for (const char* label : {"stray", "Main", "main ", ""}) {
        PendingSection pending;
        pending.store(MainSection::Library);
        auto payload = app_boot(label, Settings{}, Locale::En, pending, "/d");
        ASSERT_FALSE(payload) << label;
        EXPECT_EQ(payload.error().code(), quorvane_lib::AppErrorCode::Internal);
        // The error message quotes the label that could not be matched.
        EXPECT_NE(payload.error().message().find(label), std::string::npos);
        EXPECT_EQ(pending.take(), MainSection::Library) << label;
    }
}

TEST(AppBoot, ADataFolderThatIsNotUtf8ArrivesWithReplacementCharacters) {
    PendingSection pending;
    auto payload = app_boot("main", Settings{}, Locale::En, pending, std::string("/data/\xff\xfe-x"));
    ASSERT_TRUE(payload);
    // Each of the bytes 0xff and 0xfe becomes U+FFFD, encoded as EF BF BD, while the valid
    // characters around them pass through unchanged.
    EXPECT_EQ((*payload)["dataDir"], "/data/\xEF\xBF\xBD\xEF\xBF\xBD-x");
}

}  // namespace
