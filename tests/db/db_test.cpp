/*
 * Tests Db, which hands each read or write closure a Connection from its read side or its write
 * side. It checks the connection settings, that the read side cannot write, and that reads see the
 * last commit. It also checks that a write left mid-transaction by a throw or an error is rolled
 * back with one warning, that closure results pass through unchanged, and that opening a
 * non-database file fails.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <future>
#include <stdexcept>

#include "db/db.hpp"
#include "db/transaction.hpp"
#include "i18n/locale.hpp"
#include "i18n/messages.hpp"
#include "support/log_capture.hpp"
#include "support/temp_dir.hpp"

namespace quorvane_lib::db {
namespace {

// The log target of Db's own warnings, counted by the recovery tests.
constexpr std::string_view kTarget = "quorvane_lib::db";

// Each test opens a new library file and creates t through the write side. It then clears the
// captured log so that only the test's own lines are counted.
class DbTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto opened = Db::open(dir_ / "library.sqlite3");
        ASSERT_TRUE(opened) << opened.error();
        db_.emplace(std::move(*opened));
        ASSERT_TRUE(db_->write([](Connection& c) { return c.exec("CREATE TABLE t (x INTEGER NOT NULL) STRICT"); }));
        quorvane_test::log_capture().clear();
    }

    // Counting through the read side sees committed rows only.
    std::int64_t committed_rows() {
        return db_->read([](Connection& c) { return c.query_int("SELECT count(*) FROM t"); }).value();
    }

    quorvane_test::TempDir dir_;
    std::optional<Db> db_;
};

// The write side runs in WAL mode with synchronous NORMAL and foreign keys on, and open leaves
// user_version at 2. Both sides wait up to 5000 ms on a busy database.
TEST_F(DbTest, ConnectionsAreConfiguredAsTheCatalogueNeedsThem) {
    struct Case {
        const char* pragma;
        std::string expected;
    } writer_cases[] = {
        {"PRAGMA journal_mode", "wal"},
        {"PRAGMA synchronous", "1"},  // NORMAL
        {"PRAGMA foreign_keys", "1"},
        {"PRAGMA user_version", "2"},
    };
    for (const auto& c : writer_cases) {
        auto value = db_->write([&](Connection& w) -> Result<std::string> {
            auto statement = w.prepare(c.pragma);
            if (!statement) return fail(statement.error());
            (void)statement->step();
            if (statement->column_type(0) == ColumnType::Integer) return std::to_string(*statement->column_int(0));
            return statement->column_text(0);
        });
        ASSERT_TRUE(value) << c.pragma;
        EXPECT_EQ(*value, c.expected) << c.pragma;
    }
    EXPECT_EQ(db_->read([](Connection& r) { return r.query_int("PRAGMA busy_timeout"); }).value(), 5000);
    EXPECT_EQ(db_->write([](Connection& w) { return w.query_int("PRAGMA busy_timeout"); }).value(), 5000);
}

// The read side refuses writes with a Database error, and nothing is stored.
TEST_F(DbTest, TheReaderCannotWrite) {
    auto written = db_->read([](Connection& r) { return r.exec("INSERT INTO t (x) VALUES (1)"); });
    ASSERT_FALSE(written);
    EXPECT_EQ(written.error().code(), AppErrorCode::Database);
    EXPECT_EQ(committed_rows(), 0);
}

// With WAL, a read on another connection sees the last commit while the writer's transaction is
// still open, and it does not wait on the busy timeout, so the count is 1, not 3.
TEST_F(DbTest, AReadDuringAnOpenWriteTransactionSeesTheCommittedStateWithoutWaiting) {
    ASSERT_TRUE(db_->write([](Connection& w) { return w.exec("INSERT INTO t (x) VALUES (1)"); }));
    auto during = db_->write([&](Connection& w) -> Result<std::int64_t> {
        if (auto ok = w.exec("BEGIN DEFERRED; INSERT INTO t (x) VALUES (2); INSERT INTO t (x) VALUES (3)"); !ok) {
            return fail(ok.error());
        }
        // On another thread, as any caller would; with the writer still inside its transaction.
        auto seen = std::async(std::launch::async, [&] { return committed_rows(); }).get();
        if (auto ok = w.exec("COMMIT"); !ok) return fail(ok.error());
        return seen;
    });
    ASSERT_TRUE(during) << during.error();
    EXPECT_EQ(*during, 1);
    EXPECT_EQ(committed_rows(), 3);
}

// The closure opens its own transaction and then throws. Db rolls it back, logs one Warn line and
// lets the exception through.
TEST_F(DbTest, AThrowingWriteLeavesNoPartialRowsAndTheNextWriteWorks) {
    EXPECT_THROW(db_->write([](Connection& w) -> Result<void> {
        (void)w.exec("BEGIN DEFERRED; INSERT INTO t (x) VALUES (1); INSERT INTO t (x) VALUES (2)");
        throw std::runtime_error("closure failed half-way");
    }),
                 std::runtime_error);
    EXPECT_EQ(committed_rows(), 0);
    const auto warned = quorvane_test::log_capture().lines(kTarget);
    ASSERT_EQ(warned.size(), 1u);
    EXPECT_EQ(warned[0].level, logging::Level::Warn);

    // The next write must run in autocommit again, not join a dead transaction.
    ASSERT_TRUE(db_->write([](Connection& w) -> Result<bool> {
        if (auto ok = w.exec("INSERT INTO t (x) VALUES (3)"); !ok) return fail(ok.error());
        return w.in_transaction();
    }).map([](bool open) { EXPECT_FALSE(open); }));
    EXPECT_EQ(committed_rows(), 1);
}

// A closure that returns an error with its transaction still open is rolled back and logged once.
// The next write can then start a fresh transaction through the helper.
TEST_F(DbTest, AClosureThatFailsInsideItsTransactionIsRolledBackAfterwards) {
    auto failed = db_->write([](Connection& w) -> Result<void> {
        if (auto ok = w.exec("BEGIN DEFERRED; INSERT INTO t (x) VALUES (1)"); !ok) return ok;
        return w.exec("INSERT INTO t (x) VALUES (NULL)");  // NOT NULL: the closure gives up mid-way
    });
    ASSERT_FALSE(failed);
    EXPECT_EQ(committed_rows(), 0);
    EXPECT_EQ(quorvane_test::log_capture().lines(kTarget).size(), 1u);
    ASSERT_TRUE(db_->write([](Connection& w) {
        return transaction(w, [](Connection& c) { return c.exec("INSERT INTO t (x) VALUES (4)"); });
    }));
    EXPECT_EQ(committed_rows(), 1);
}

// The read side ends a transaction the closure left open, so the next read sees the new row
// instead of an old snapshot.
TEST_F(DbTest, AReadTransactionLeftOpenDoesNotPinAnOldSnapshot) {
    ASSERT_TRUE(db_->read([](Connection& r) -> Result<std::int64_t> {
        if (auto ok = r.exec("BEGIN DEFERRED"); !ok) return fail(ok.error());
        return r.query_int("SELECT count(*) FROM t");
    }));
    ASSERT_TRUE(db_->write([](Connection& w) { return w.exec("INSERT INTO t (x) VALUES (1)"); }));
    EXPECT_EQ(committed_rows(), 1);
}

// Values and errors from closures pass through unchanged. An ordinary error with no open
// transaction logs nothing.
TEST_F(DbTest, ClosuresHandBackTheirValue) {
    auto value = db_->read([](Connection&) -> Result<std::string> { return std::string("kept"); });
    EXPECT_EQ(value.value(), "kept");
    auto error = db_->write([](Connection&) -> Result<int> { return fail(AppErrorCode::Busy, "busy"); });
    ASSERT_FALSE(error);
    EXPECT_EQ(error.error(), AppError(AppErrorCode::Busy, "busy"));
    EXPECT_TRUE(quorvane_test::log_capture().lines(kTarget).empty());
}

TEST(DbOpen, AFileThatIsNotADatabaseFailsWithTheDatabaseCode) {
    quorvane_test::TempDir dir;
    {
        // The inner scope closes the stream, so the bytes are on disk before open reads the file.
        std::ofstream junk(dir / "library.sqlite3");
        junk << std::string(4096, 'x');
    }
    auto opened = Db::open(dir / "library.sqlite3");
    ASSERT_FALSE(opened);
    EXPECT_EQ(opened.error().code(), AppErrorCode::Database);
    // The 4096 bytes of 'x' are not a valid database header, so SQLite reports "file is not a
    // database" inside the locale's database sentence.
    EXPECT_EQ(opened.error().message(), i18n::current().err_database("file is not a database"));
}

}  // namespace
}  // namespace quorvane_lib::db
