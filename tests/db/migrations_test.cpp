#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <iterator>

#include "db/connection.hpp"
#include "db/db.hpp"
#include "db/migrations.hpp"
#include "i18n/locale.hpp"
#include "i18n/messages.hpp"
#include "support/log_capture.hpp"
#include "support/temp_dir.hpp"

namespace quorvane_lib::db {
namespace {

// Only lines logged under this target are collected by logged() and compared with the expected
// log.
constexpr std::string_view kTarget = "quorvane_lib::db::migrations";

// Typed out again on purpose: SQLite keeps these texts, so a changed byte is a change of schema.
const std::string kSchema[] = {
    "CREATE TABLE settings (\n    key   TEXT PRIMARY KEY NOT NULL,\n    value TEXT NOT NULL\n) STRICT",
    "CREATE TABLE folders (\n    id       INTEGER PRIMARY KEY,\n    path     TEXT NOT NULL UNIQUE,\n"
    "    added_at INTEGER NOT NULL\n) STRICT",
    "CREATE TABLE media (\n    id          INTEGER PRIMARY KEY,\n"
    "    folder_id   INTEGER NOT NULL REFERENCES folders (id) ON DELETE CASCADE,\n"
    "    path        TEXT NOT NULL UNIQUE,\n"
    "    kind        TEXT NOT NULL CHECK (kind IN ('image', 'video')),\n"
    "    width       INTEGER NOT NULL,\n    height      INTEGER NOT NULL,\n    duration_ms INTEGER,\n"
    "    size        INTEGER NOT NULL,\n    modified_at INTEGER NOT NULL\n) STRICT",
    "CREATE INDEX media_by_time ON media (modified_at DESC, id DESC)",
    "CREATE INDEX media_by_kind_time ON media (kind, modified_at DESC, id DESC)",
    "CREATE INDEX media_by_folder ON media (folder_id)",
    "CREATE INDEX media_by_size ON media (size)",
};

// Returns every stored CREATE text in rowid order. Entries whose sql is NULL are skipped, which
// leaves out the automatic indexes SQLite makes for PRIMARY KEY TEXT and UNIQUE columns.
std::vector<std::string> schema_of(Connection& c) {
    std::vector<std::string> out;
    auto statement = c.prepare("SELECT sql FROM sqlite_master WHERE sql IS NOT NULL ORDER BY rowid");
    while (statement->step().value()) out.push_back(statement->column_text(0).value());
    return out;
}

using quorvane_test::read_whole;

// Gathers the captured messages for kTarget. It also fails the test if any of them is not Info
// level, so a migration warning or error cannot pass unnoticed.
std::vector<std::string> logged() {
    std::vector<std::string> out;
    for (const auto& line : quorvane_test::log_capture().lines(kTarget)) {
        EXPECT_EQ(line.level, logging::Level::Info);
        out.push_back(line.message);
    }
    return out;
}

// The exact sizes 165 and 951 lock the step texts, so an edit to any byte fails here, even one
// inside a leading comment.
TEST(Migrations, StepTextsAreTheStoredOnesByteForByte) {
    EXPECT_EQ(migrations::kSteps[0].size(), 165u);
    EXPECT_EQ(migrations::kSteps[1].size(), 951u);
    EXPECT_TRUE(migrations::kSteps[0].starts_with("-- 应用设置：每项设置一行，value 是该项的 JSON 值。\nCREATE TABLE settings"));
    EXPECT_TRUE(migrations::kSteps[1].starts_with("-- 素材目录：用户添加的根目录，彼此不重叠。\nCREATE TABLE folders"));
    EXPECT_NE(migrations::kSteps[1].find(
                  "\n\n-- 扫描到的图片与视频。宽高为 0 表示无法从文件头读出；移除目录时一并删除。\nCREATE TABLE media"),
              std::string_view::npos);
    // Each step must end in ";\n". kVersion1 relies on this when it appends kSettingsRow directly
    // after step 1 and still gets separate statements.
    for (auto step : migrations::kSteps) EXPECT_TRUE(step.ends_with(";\n"));
}

// Each case prepares a file with plain SQL (or not at all), opens it through Db and
// checks the outcome, the version left behind, the schema and the log.
struct Case {
    const char* name;
    std::optional<std::string> setup;  // none: no file at all
    // Whether Db::open must succeed; when false, error() gives the expected message.
    bool opens;
    std::function<std::string()> error;  // expected message when it does not open
    // The user_version read back after the open attempt, whether it succeeded or not.
    std::int64_t version_after;
    // The expected schema_of result, which is in creation order.
    std::vector<std::string> schema_after;
    // The expected Info messages from kTarget, in order; an empty list means nothing was migrated.
    std::vector<std::string> log;
    // When true, the file's bytes after Db::open must equal the bytes before it, which proves the
    // open wrote nothing.
    bool file_untouched = false;
};

// Lets gtest print a failing parameter by its name rather than as raw bytes.
void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

class MigrationCases : public ::testing::TestWithParam<Case> {};

TEST_P(MigrationCases, OpenMigratesOrRefuses) {
    const Case& c = GetParam();
    quorvane_test::TempDir dir;
    const auto path = dir / "library.sqlite3";
    // With no setup no file exists, so Db::open itself must create the file.
    if (c.setup) {
        auto setup = Connection::open(path, kWriterFlags);
        ASSERT_TRUE(setup);
        ASSERT_TRUE(setup->exec(*c.setup)) << c.name;
    }
    // Snapshot of the prepared file's bytes; it is compared only when file_untouched is set.
    const std::string before = c.setup ? read_whole(path) : "";
    // Clears the capture so that only lines produced by this Db::open are compared.
    quorvane_test::log_capture().clear();

    auto opened = Db::open(path);
    EXPECT_EQ(logged(), c.log);
    if (c.opens) {
        ASSERT_TRUE(opened) << opened.error();
    } else {
        ASSERT_FALSE(opened);
        EXPECT_EQ(opened.error().code(), AppErrorCode::Database);
        // The expected text is built only here, so it uses the language current while the test
        // runs rather than at static initialization.
        EXPECT_EQ(opened.error().message(), c.error());
    }
    // Opened with reader flags so the check itself cannot migrate or write anything.
    auto check = Connection::open(path, kReaderFlags);
    ASSERT_TRUE(check);
    EXPECT_EQ(check->query_int("PRAGMA user_version").value(), c.version_after);
    EXPECT_EQ(schema_of(*check), c.schema_after);
    if (c.file_untouched) {
        EXPECT_EQ(read_whole(path), before) << "the file was written";
    }
}

const std::string kSettingsRow = "INSERT INTO settings VALUES ('theme', '\"dark\"');";
// A file as step 1 alone would leave it: the step 1 texts, one settings row and user_version 1.
const std::string kVersion1 = std::string(migrations::kSteps[0]) + kSettingsRow + "PRAGMA user_version = 1;";
const std::vector<std::string> kAll(std::begin(kSchema), std::end(kSchema));
const std::vector<std::string> kOnlySettings{kSchema[0]};

// Reading the cases together shows that a negative version counts as 0 and a file at version 2 is
// left alone even with only a settings table. A version above 2 is refused and stays at 3. A step
// that fails on an existing table keeps the old version, and its partial work is undone. The name
// generator uses Case::name as the test name, so each name must stay a plain identifier.
INSTANTIATE_TEST_SUITE_P(
    Db, MigrationCases,
    ::testing::Values(
        Case{"fresh_file", std::nullopt, true, {}, 2, kAll, {"数据库已迁移到版本 1", "数据库已迁移到版本 2"}},
        Case{"empty_file_of_version_0", "PRAGMA user_version = 0;", true, {}, 2, kAll,
             {"数据库已迁移到版本 1", "数据库已迁移到版本 2"}},
        Case{"negative_version_counts_as_0", "PRAGMA user_version = -7;", true, {}, 2, kAll,
             {"数据库已迁移到版本 1", "数据库已迁移到版本 2"}},
        Case{"version_1_runs_step_2_only", kVersion1, true, {}, 2, kAll, {"数据库已迁移到版本 2"}},
        Case{"current_version_untouched",
             "PRAGMA journal_mode = WAL; CREATE TABLE settings (\n    key   TEXT PRIMARY KEY NOT NULL,\n"
             "    value TEXT NOT NULL\n) STRICT; PRAGMA user_version = 2;",
             true, {}, 2, kOnlySettings, {}, true},
        Case{"newer_version_untouched", "CREATE TABLE future (x); PRAGMA user_version = 3;", false,
             [] { return std::string(i18n::current().database_too_new()); }, 3, {"CREATE TABLE future (x)"}, {}, true},
        Case{"half_made_version_0_stays_at_0",
             "CREATE TABLE settings (key TEXT PRIMARY KEY NOT NULL, value TEXT NOT NULL) STRICT;", false,
             [] { return i18n::current().err_database("table settings already exists"); }, 0,
             {"CREATE TABLE settings (key TEXT PRIMARY KEY NOT NULL, value TEXT NOT NULL) STRICT"}, {}},
        // Step 2 fails on its second table after the first was made: the whole step goes.
        Case{"half_made_version_1_stays_at_1", kVersion1 + "CREATE TABLE media (x);", false,
             [] { return i18n::current().err_database("table media already exists"); }, 1,
             {kSchema[0], "CREATE TABLE media (x)"}, {}}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

TEST(Migrations, Version1KeepsItsSettingsRows) {
    quorvane_test::TempDir dir;
    {
        auto setup = Connection::open(dir / "library.sqlite3", kWriterFlags);
        ASSERT_TRUE(setup->exec(kVersion1));
    }
    auto db = Db::open(dir / "library.sqlite3");
    ASSERT_TRUE(db);
    auto value = db->read([](Connection& r) { return r.query_text("SELECT value FROM settings WHERE key = 'theme'"); });
    EXPECT_EQ(value.value(), "\"dark\"");
}

// A failed open leaves the file at version 1. Once the clashing table is dropped, the next open
// runs only step 2 and logs only version 2.
TEST(Migrations, AStepThatFailedIsTriedAgainOnTheNextOpen) {
    quorvane_test::TempDir dir;
    const auto path = dir / "library.sqlite3";
    {
        auto setup = Connection::open(path, kWriterFlags);
        ASSERT_TRUE(setup->exec(kVersion1 + "CREATE TABLE media (x);"));
    }
    // Fails because step 2 finds an existing media table.
    ASSERT_FALSE(Db::open(path));
    {
        auto fix = Connection::open(path, kWriterFlags);
        ASSERT_TRUE(fix->exec("DROP TABLE media"));
    }
    quorvane_test::log_capture().clear();
    ASSERT_TRUE(Db::open(path));
    EXPECT_EQ(logged(), std::vector<std::string>{"数据库已迁移到版本 2"});
}

// SQLite enforces ON DELETE CASCADE only when foreign keys are enabled on the connection. A count
// of 0 therefore shows that the writer connection Db hands out has them on.
TEST(Migrations, FolderRowsCascadeToTheirMedia) {
    quorvane_test::TempDir dir;
    auto db = Db::open(dir / "library.sqlite3");
    ASSERT_TRUE(db);
    auto left = db->write([](Connection& w) -> Result<std::int64_t> {
        if (auto ok = w.exec("INSERT INTO folders (id, path, added_at) VALUES (1, '/a', 0);"
                             "INSERT INTO media (folder_id, path, kind, width, height, size, modified_at)"
                             " VALUES (1, '/a/x.png', 'image', 1, 1, 1, 1);"
                             "DELETE FROM folders WHERE id = 1;");
            !ok) {
            // Forwards the exec error, so a failed insert fails the test through value() rather
            // than reading a count.
            return fail(ok.error());
        }
        return w.query_int("SELECT count(*) FROM media");
    });
    EXPECT_EQ(left.value(), 0);
}

}  // namespace
}  // namespace quorvane_lib::db
