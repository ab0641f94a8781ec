/*
 * Exercises the settings_update command end to end: each test sends a JSON patch through the
 * headless dispatcher, flushes events, then compares the reply, the store's value, the recorded
 * reactions and the events delivered to the main page. The fixture puts a real database and
 * settings store into the app state, with ChangeReactions whose theme and language callbacks only
 * append notes. Each note records how many events the page had received at that moment, so the
 * tests can check that reactions run before the settings-changed broadcast. The last test holds
 * the first call's theme reaction open to check that events leave in commit order.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "db/db.hpp"
#include "i18n/locale.hpp"
#include "i18n/messages.hpp"
#include "settings/commands.hpp"
#include "settings/store.hpp"
#include "support/headless_dispatcher.hpp"
#include "support/temp_dir.hpp"

namespace quorvane_lib::settings::commands {
namespace {

// The program's dispatcher on the headless backend, a real catalogue with its settings
// store, and recorders in place of the window-appearance and language modules.
class SettingsUpdate : public ::testing::Test {
protected:
    void SetUp() override {
        // English is chosen so error texts match the en messages; TearDown puts ZhCn back for
        // later tests.
        i18n::set_current(i18n::Locale::En);
        auto db = db::Db::open(dir_ / "library.sqlite3");
        ASSERT_TRUE(db) << db.error();
        // The store is loaded from this same Db object, and both are then handed to the app state
        // as shared state.
        auto shared_db = std::make_shared<db::Db>(std::move(*db));
        auto store = store::SettingsStore::load(*shared_db);
        ASSERT_TRUE(store) << store.error();
        h_.app().manage(shared_db);
        h_.app().manage(std::make_shared<store::SettingsStore>(std::move(*store)));
        h_.app().manage(std::make_shared<ChangeReactions>(ChangeReactions{
            [this](const framework::AppHandle&, ThemePreference theme) {
                // hold_theme_ is empty except in the commit-order test, where it blocks this
                // reaction while the test steers the other call.
                if (hold_theme_) hold_theme_();
                note("theme " + std::string(wire_name(theme)));
            },
            [this](const framework::AppHandle&, LanguagePreference language) {
                note("language " + std::string(wire_name(language)));
            }}));
    }
    void TearDown() override { i18n::set_current(i18n::Locale::ZhCn); }

    // Each reaction notes what it did and how many events the page had seen by then.
    void note(std::string what) {
        std::lock_guard lock(mutex_);
        // Reading the delivered count here gives, for example, "theme dark after 0 events" when
        // the broadcast has not yet gone out.
        reactions_.push_back(what + " after " + std::to_string(h_.backend().delivered("main").size()) + " events");
    }
    std::vector<std::string> reactions() {
        std::lock_guard lock(mutex_);
        return reactions_;
    }
    framework::Reply update(const std::string& patch) {
        // get() waits for the reply; flush_events then makes whatever the command emitted visible
        // to delivered().
        auto reply = h_.backend().invoke("main", "settings_update", R"({"patch":)" + patch + "}").get();
        h_.app().flush_events();
        return reply;
    }
    Settings stored() { return h_.app().state<store::SettingsStore>().get(); }

    quorvane_test::TempDir dir_;
    quorvane_test::HeadlessDispatcher h_{{"settings-changed"}};
    std::mutex mutex_;
    std::vector<std::string> reactions_;  // guarded by mutex_
    std::function<void()> hold_theme_;    // set before the calls it holds up
};

// tileGap has no reaction: the reply and the single event both carry the full settings as JSON
// text, and neither callback runs.
TEST_F(SettingsUpdate, PlainMemberSendsOnlyTheEvent) {
    auto reply = update(R"({"tileGap":true})");
    Settings expected;
    expected.tile_gap = true;
    EXPECT_EQ(reply, (framework::Reply{true, to_json_text(expected)}));
    EXPECT_EQ(stored(), expected);
    EXPECT_TRUE(reactions().empty());
    auto events = h_.backend().delivered("main");
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].event, "settings-changed");
    EXPECT_EQ(events[0].payload, to_json_text(expected));
}

TEST_F(SettingsUpdate, ThemeThenLanguageThenTheEvent) {
    // The patch lists language first, yet the theme note comes first; both see 0 events, so the
    // broadcast follows both reactions.
    auto reply = update(R"({"language":"ja","theme":"dark"})");
    ASSERT_TRUE(reply.ok) << reply.json;
    EXPECT_EQ(reactions(), (std::vector<std::string>{"theme dark after 0 events", "language ja after 0 events"}));
    EXPECT_EQ(h_.backend().delivered("main").size(), 1u);
}

// system is already the default theme, so neither patch triggers a reaction, yet each update still
// broadcasts, giving 2 events in all.
TEST_F(SettingsUpdate, UnchangedThemeAndEmptyPatchStillSendTheEvent) {
    for (const char* patch : {R"({"theme":"system"})", "{}"}) {
        EXPECT_EQ(update(patch), (framework::Reply{true, to_json_text(Settings{})})) << patch;
    }
    EXPECT_TRUE(reactions().empty());
    EXPECT_EQ(h_.backend().delivered("main").size(), 2u);
}

TEST_F(SettingsUpdate, InvalidPatchChangesNothingAndSendsNothing) {
    const auto& en = i18n::messages_for(i18n::Locale::En);
    struct Case {
        const char* patch;
        bool app_error;  // an AppError object, else the framework's plain text
    } cases[] = {
        {R"({"minColumnWidth":99,"theme":"dark"})", true},
        {R"({"civitaiBrowsingLevel":32})", true},
        {R"({"theme":"sepia"})", false},
        {R"("dark")", false},
        {R"({"minColumnWidth":280.5})", false},
    };
    // Range errors (width 99, level 32) come back as AppError JSON even next to a valid theme; an
    // unknown variant, a bare string and a fractional width fail argument decoding and return the
    // framework's text.
    for (const auto& c : cases) {
        auto reply = update(c.patch);
        EXPECT_FALSE(reply.ok) << c.patch;
        if (c.app_error) {
            auto error = nlohmann::json::parse(reply.json);
            EXPECT_EQ(error["code"], "invalidInput") << c.patch;
        } else {
            EXPECT_EQ(reply.json.rfind("\"invalid args `patch` for command `settings_update`: ", 0), 0u) << reply.json;
        }
    }
    // 99 is one below the 100 to 600 range, so the expected message is built with both bounds.
    EXPECT_EQ(update(R"({"minColumnWidth":99})").json,
              AppError(AppErrorCode::InvalidInput, en.err_column_width_range(100, 600)).serialize());
    // No failed patch, including this repeat, reached the store, the reactions or the page.
    EXPECT_EQ(stored(), Settings{});
    EXPECT_TRUE(reactions().empty());
    EXPECT_TRUE(h_.backend().delivered("main").empty());
}

TEST_F(SettingsUpdate, TwoQuickChangesReachThePagesInCommitOrder) {
    using namespace std::chrono_literals;
    // A change that was committed but never broadcast holds up nothing.
    SettingsPatch untold;
    // Committed through the store directly, with no event, so both expected payloads below include
    // width 300.
    untold.min_column_width = 300;
    ASSERT_TRUE(h_.app().state<store::SettingsStore>().update(h_.app().state<db::Db>(), untold));

    // The first change's theme reaction is slow: it lasts until the second change has
    // committed and, at most a while longer, until that one's event has gone out.
    std::promise<void> first_reacting;
    hold_theme_ = [&] {
        first_reacting.set_value();
        // Waits up to 2000 × 5 ms for the second change's tileGap to be stored, then flushes for
        // up to 50 × 10 ms, giving the second event every chance to leave early; the assertions
        // below require it to wait.
        for (int i = 0; i < 2000 && !stored().tile_gap; ++i) std::this_thread::sleep_for(5ms);
        for (int i = 0; i < 50 && h_.backend().delivered("main").empty(); ++i) {
            h_.app().flush_events();
            std::this_thread::sleep_for(10ms);
        }
    };
    auto first = h_.backend().invoke("main", "settings_update", R"({"patch":{"theme":"dark"}})");
    // The second invoke starts only once the first call is inside its theme reaction.
    first_reacting.get_future().wait();
    auto second = h_.backend().invoke("main", "settings_update", R"({"patch":{"tileGap":true}})");
    ASSERT_TRUE(first.get().ok);
    ASSERT_TRUE(second.get().ok);
    h_.app().flush_events();

    Settings after_first;
    after_first.min_column_width = 300;
    after_first.theme = ThemePreference::Dark;
    Settings after_second = after_first;
    after_second.tile_gap = true;
    auto events = h_.backend().delivered("main");
    // One event per change, in order: the first payload has the width 300 and dark but not
    // tileGap.
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].payload, to_json_text(after_first));
    EXPECT_EQ(events[1].payload, to_json_text(after_second));  // the page ends with the settings in effect
    EXPECT_EQ(stored(), after_second);
}

}  // namespace
}  // namespace quorvane_lib::settings::commands
