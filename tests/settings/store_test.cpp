/*
 * Tests SettingsStore against a real SQLite file: loading from the key/value settings table,
 * updating through patches and the favourites setter, and keeping concurrent writers in order. The
 * fixture opens a fresh database for each test, writes and reads raw rows, and collects warnings
 * logged under the store's target. Rows maps member names to JSON text, the same form rows_of
 * builds from the sorted object. The cases check that loading skips bad rows with a warning and
 * never writes, that an update writes all eleven rows or none, and that memory changes only when a
 * write commits.
 */
#include <gtest/gtest.h>

#include <map>
#include <thread>

#include "db/db.hpp"
#include "i18n/locale.hpp"
#include "i18n/messages.hpp"
#include "settings/store.hpp"
#include "support/log_capture.hpp"
#include "support/temp_dir.hpp"

namespace quorvane_lib::settings::store {
namespace {

// Log target read by warnings(); every line logged under it is expected to be a warning.
constexpr std::string_view kTarget = "quorvane_lib::settings::store";

using Rows = std::map<std::string, std::string>;

class StoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto opened = db::Db::open(dir_ / "library.sqlite3");
        ASSERT_TRUE(opened) << opened.error();
        db_.emplace(std::move(*opened));
        // Starts each test with an empty capture, so later checks see only lines logged after
        // setup.
        quorvane_test::log_capture().clear();
    }

    void put(const Rows& rows) {
        ASSERT_TRUE(db_->write([&](db::Connection& w) -> Result<void> {
            for (const auto& [key, value] : rows) {
                // INSERT OR REPLACE lets a case overwrite a key without deleting it first; the
                // value is stored verbatim, so invalid JSON can be planted.
                auto insert = w.prepare("INSERT OR REPLACE INTO settings (key, value) VALUES (?1, ?2)");
                if (!insert) return fail(insert.error());
                (void)insert->bind_text(1, key);
                (void)insert->bind_text(2, value);
                if (auto ok = insert->run(); !ok) return ok;
            }
            return {};
        }));
    }

    Rows rows() {
        return db_->read([](db::Connection& r) -> Result<Rows> {
                      Rows out;
                      // Rows go into a map keyed by name, so comparisons ignore the table's row
                      // order.
                      auto query = r.prepare("SELECT key, value FROM settings");
                      while (query->step().value()) out[query->column_text(0).value()] = query->column_text(1).value();
                      return out;
                  })
            .value();
    }

    SettingsStore load() {
        auto store = SettingsStore::load(*db_);
        EXPECT_TRUE(store) << store.error();
        return std::move(*store);
    }

    static std::vector<std::string> warnings() {
        std::vector<std::string> out;
        for (const auto& line : quorvane_test::log_capture().lines(kTarget)) {
            EXPECT_EQ(line.level, logging::Level::Warn);
            out.push_back(line.message);
        }
        return out;
    }

    // Expected table contents for a Settings: each member's JSON dump under its wire name, for
    // example theme as "dark" with the quotes and the folder as null.
    static Rows rows_of(const Settings& settings) {
        Rows out;
        const auto object = to_sorted_object(settings);
        for (const auto& [key, value] : object.items()) out[key] = value.dump();
        return out;
    }

    quorvane_test::TempDir dir_;
    std::optional<db::Db> db_;
};

TEST_F(StoreTest, LoadToleratesUnknownAndInvalidRows) {
    struct Case {
        const char* name;
        Rows rows;
        std::function<void(Settings&)> change;
        std::vector<std::string> log;
    } cases[] = {
        {"empty table", {}, {}, {}},
        {"quoted theme", {{"theme", "\"dark\""}}, [](Settings& s) { s.theme = ThemePreference::Dark; }, {}},
        {"bare word is not JSON", {{"theme", "dark"}}, {}, {"忽略无效的设置项 theme：" + i18n::current().err_data_format("")}},
        {"width out of range",
         {{"minColumnWidth", "50"}},
         {},
         {"忽略无效的设置项 minColumnWidth：" + i18n::current().err_column_width_range(100, 600)}},
        {"width with a fraction", {{"minColumnWidth", "300.0"}}, {}, {"忽略无效的设置项 minColumnWidth："}},
        {"wrong type", {{"tileGap", "\"yes\""}}, {}, {"忽略无效的设置项 tileGap：" + i18n::current().err_data_format("")}},
        {"null only for the folder",
         {{"civitaiFavoritesDir", "null"}, {"theme", "null"}},
         {},
         {"忽略无效的设置项 theme：" + i18n::current().err_data_format("")}},
        {"unknown key", {{"colour", "\"red\""}}, {}, {"忽略未知的设置项 colour"}},
        {"level refused, width after it accepted",
         {{"civitaiBrowsingLevel", "0"}, {"minColumnWidth", "300"}},
         [](Settings& s) { s.min_column_width = 300; },
         {"忽略无效的设置项 civitaiBrowsingLevel：" + std::string(i18n::current().no_content_rating())}},
        {"duplicate member inside a value",
         {{"civitaiFavoritesDir", "\"/a\""}, {"theme", "{\"a\":1,\"a\":2}"}},
         [](Settings& s) { s.civitai_favorites_dir = "/a"; },
         {"忽略无效的设置项 theme：" + i18n::current().err_data_format("duplicate field `a`")}},
        {"every member stored",
         rows_of([] {
             Settings s;
             s.language = LanguagePreference::Ja;
             s.civitai_browsing_level = 31;
             s.civitai_favorites_dir = "/x";
             return s;
         }()),
         [](Settings& s) {
             s.language = LanguagePreference::Ja;
             s.civitai_browsing_level = 31;
             s.civitai_favorites_dir = "/x";
         },
         {}},
    };
    // Each case clears the table, plants its rows, loads, and checks the loaded value, the
    // warnings in order by prefix, and that the rows are untouched. The bare word dark is not
    // JSON, and 300.0 is not an integer. A null theme is refused although a null folder is
    // accepted. A bad level does not stop a later width from loading, and an unknown key gets its
    // own warning.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Removes the rows of the previous case, since put only inserts or replaces.
        ASSERT_TRUE(db_->write([](db::Connection& w) { return w.exec("DELETE FROM settings"); }));
        put(c.rows);
        // Cleared after put so only warnings from load are counted.
        quorvane_test::log_capture().clear();
        Settings expected;
        if (c.change) c.change(expected);
        EXPECT_EQ(load().get(), expected);
        const auto logged = warnings();
        ASSERT_EQ(logged.size(), c.log.size());
        for (std::size_t i = 0; i < logged.size(); ++i) {
            // starts_with, because the reader's detail may follow the prefix, as in the case with
            // the 300.0 width.
            EXPECT_TRUE(logged[i].starts_with(c.log[i])) << logged[i];
        }
        EXPECT_EQ(rows(), c.rows);  // loading never changes the table
    }
}

TEST_F(StoreTest, TheFirstUpdateWritesAllElevenRows) {
    auto store = load();
    SettingsPatch patch;
    patch.theme = ThemePreference::Dark;
    auto change = store.update(*db_, patch);
    ASSERT_TRUE(change) << change.error();
    // previous is the value before the update, here the defaults.
    EXPECT_EQ(change->previous, Settings{});
    EXPECT_EQ(change->current.theme, ThemePreference::Dark);
    EXPECT_EQ(store.get(), change->current);
    const Rows stored = rows();
    // Eleven rows, one per member, although the patch set only the theme; the untouched folder is
    // written as null.
    EXPECT_EQ(stored.size(), 11u);
    EXPECT_EQ(stored, rows_of(change->current));
    EXPECT_EQ(stored.at("theme"), "\"dark\"");
    EXPECT_EQ(stored.at("civitaiFavoritesDir"), "null");
    EXPECT_EQ(load().get(), change->current);  // and it loads back
}

TEST_F(StoreTest, AnInvalidPatchChangesNothing) {
    auto store = load();
    SettingsPatch patch;
    patch.theme = ThemePreference::Light;
    patch.min_column_width = 99;
    // Width 99 fails validation, so the valid theme in the same patch is not applied either, and
    // no row is written.
    auto change = store.update(*db_, patch);
    ASSERT_FALSE(change);
    EXPECT_EQ(change.error().code(), AppErrorCode::InvalidInput);
    EXPECT_EQ(store.get(), Settings{});
    EXPECT_TRUE(rows().empty());
}

TEST_F(StoreTest, AFailureInTheMiddleOfTheWriteChangesNeitherRowsNorMemory) {
    auto store = load();
    SettingsPatch first;
    first.tile_gap = true;
    ASSERT_TRUE(store.update(*db_, first));
    const Rows before = rows();
    const Settings in_memory = store.get();

    // SQLite itself refuses the ninth of the eleven rows (keys are written in name order),
    // after "language" and the others before it were already written in the transaction.
    ASSERT_TRUE(db_->write([](db::Connection& w) {
        // The trigger is on UPDATE, so the rows were first created by the earlier update;
        // RAISE(ABORT) fails the statement with the given text.
        return w.exec("CREATE TRIGGER refuse_width BEFORE UPDATE ON settings WHEN NEW.key = 'minColumnWidth'"
                      " BEGIN SELECT RAISE(ABORT, 'disk is full'); END;");
    }));
    SettingsPatch second;
    second.language = LanguagePreference::En;
    second.min_column_width = 320;
    auto change = store.update(*db_, second);
    ASSERT_FALSE(change);
    // The SQLite message comes back wrapped as a database AppError.
    EXPECT_EQ(change.error(), AppError::from_database("disk is full"));
    // The eight rows written before the refused one were rolled back, and memory still holds the
    // first update's value.
    EXPECT_EQ(rows(), before);
    EXPECT_EQ(store.get(), in_memory);

    // The writer is not left inside the failed transaction: the next change goes through.
    ASSERT_TRUE(db_->write([](db::Connection& w) { return w.exec("DROP TRIGGER refuse_width"); }));
    // Retrying the same patch succeeds and reports as previous the value from before the failed
    // attempt.
    auto retried = store.update(*db_, second);
    ASSERT_TRUE(retried) << retried.error();
    EXPECT_EQ(retried->previous, in_memory);
    EXPECT_EQ(rows(), rows_of(store.get()));
    // The failure and the retry logged nothing under the db target.
    EXPECT_TRUE(quorvane_test::log_capture().lines("quorvane_lib::db").empty());
}

TEST_F(StoreTest, FavouritesFolderIsStoredAsAJsonString) {
    auto store = load();
    // Quotes, a backslash, a tab and non-ASCII text must survive as JSON string escapes in the
    // row.
    const std::string path = "/home/u/Pictures/\"Civitai\" \\ 收藏\tx";
    auto change = store.set_favorites_dir(*db_, path);
    ASSERT_TRUE(change) << change.error();
    EXPECT_EQ(change->previous.civitai_favorites_dir, std::nullopt);
    EXPECT_EQ(change->current.civitai_favorites_dir, path);
    EXPECT_EQ(rows().at("civitaiFavoritesDir"), nlohmann::json(path).dump());
    EXPECT_EQ(load().get().civitai_favorites_dir, path);
}

TEST_F(StoreTest, AFolderThatIsNotUtf8IsRefusedBeforeAnythingIsWritten) {
    auto store = load();
    // Bytes 0xff and 0xfe never occur in UTF-8, so the path cannot become a JSON string; the error
    // is Internal with a data-format message, and nothing is stored.
    auto change = store.set_favorites_dir(*db_, "/home/u/\xff\xfe");
    ASSERT_FALSE(change);
    EXPECT_EQ(change.error().code(), AppErrorCode::Internal);
    EXPECT_TRUE(change.error().message().starts_with(i18n::current().err_data_format("")));
    EXPECT_EQ(store.get(), Settings{});
    EXPECT_TRUE(rows().empty());
}

TEST_F(StoreTest, ConcurrentUpdatesSerialiseAndEachSeesTheValueBeforeIt) {
    auto store = load();
    constexpr int kThreads = 8;
    constexpr int kEach = 10;
    // One vector per thread, so threads never push to the same container.
    std::vector<std::vector<SettingsChange>> seen(kThreads);
    {
        // jthread joins on destruction, so leaving this block waits for all eight threads.
        std::vector<std::jthread> threads;
        for (int t = 0; t < kThreads; ++t) {
            threads.emplace_back([&, t] {
                for (int i = 0; i < kEach; ++i) {
                    SettingsPatch patch;
                    // Widths 100 to 179 (t = 7, i = 9 gives 179): each is in range and unique, so
                    // each change can be identified by its value.
                    patch.min_column_width = static_cast<std::uint32_t>(100 + t * kEach + i);  // all distinct
                    auto change = store.update(*db_, patch);
                    if (change) seen[t].push_back(std::move(*change));
                    (void)store.get();
                }
            });
        }
    }
    // Every change starts where exactly one other ended: following them from the default
    // width visits all of them and ends at the value in memory and in the table.
    std::map<std::uint32_t, std::uint32_t> next_of;
    for (const auto& changes : seen) {
        ASSERT_EQ(changes.size(), static_cast<std::size_t>(kEach));
        for (const auto& change : changes) {
            // A repeated previous width would mean two changes started from the same value, so one
            // of them was lost.
            EXPECT_TRUE(next_of.emplace(change.previous.min_column_width, change.current.min_column_width).second);
        }
    }
    // 280 is the default width, where the chain starts; 80 steps must walk through every change
    // exactly once.
    std::uint32_t width = 280;
    for (int step = 0; step < kThreads * kEach; ++step) {
        auto it = next_of.find(width);
        ASSERT_NE(it, next_of.end()) << "no change started at " << width;
        width = it->second;
    }
    EXPECT_EQ(store.get().min_column_width, width);
    // The row holds the width's JSON, which for a number is its decimal text.
    EXPECT_EQ(rows().at("minColumnWidth"), std::to_string(width));
}

}  // namespace
}  // namespace quorvane_lib::settings::store
