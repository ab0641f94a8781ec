/*
 * Tests Connection and its prepared statements on a database file in a fresh TempDir: batch exec,
 * error text and logging, the single-statement rule of prepare, strict column reads, text binding,
 * and the transaction helper's commit and rollback.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "db/connection.hpp"
#include "db/transaction.hpp"
#include "i18n/locale.hpp"
#include "i18n/messages.hpp"
#include "db/sqlite_log.hpp"
#include "support/log_capture.hpp"
#include "support/temp_dir.hpp"

namespace quorvane_lib::db {
namespace {

// Each test gets a new file with a STRICT table t, where x is a required integer and y is optional
// text. The connection is held in an optional so it can be filled from open's result once SetUp
// has checked it.
class ConnectionTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto opened = Connection::open(dir_ / "c.sqlite3", kWriterFlags);
        ASSERT_TRUE(opened) << opened.error();
        connection_.emplace(std::move(*opened));
        ASSERT_TRUE(connection_->exec("CREATE TABLE t (x INTEGER NOT NULL, y TEXT) STRICT;"));
    }

    std::int64_t rows() { return connection_->query_int("SELECT count(*) FROM t").value(); }

    quorvane_test::TempDir dir_;
    std::optional<Connection> connection_;
};

// Comments and blank lines before and between statements are skipped, and every statement runs.
TEST_F(ConnectionTest, ExecRunsEveryStatementOfABatch) {
    ASSERT_TRUE(connection_->exec("-- a comment first\n"
                                  "INSERT INTO t (x) VALUES (1);\n\n"
                                  "INSERT INTO t (x) VALUES (2);\n"
                                  "-- and one in between\n"
                                  "INSERT INTO t (x) VALUES (3);"));
    EXPECT_EQ(rows(), 3);
}

// The message is made while the locale is English and still reads in English after the switch to
// ZhCn, so the error text is fixed when the error is created.
TEST_F(ConnectionTest, ExecStopsAtTheFirstFailureWithTheDatabaseSentence) {
    i18n::set_current(i18n::Locale::En);
    auto done = connection_->exec("INSERT INTO t (x) VALUES (1); INSERT INTO nope VALUES (1); INSERT INTO t (x) VALUES (3);");
    i18n::set_current(i18n::Locale::ZhCn);
    ASSERT_FALSE(done);
    EXPECT_EQ(done.error().code(), AppErrorCode::Database);
    EXPECT_EQ(done.error().message(), "Database operation failed: no such table: nope");
    EXPECT_EQ(rows(), 1);  // autocommit: the statement before the failure stays
}

// SQLite's own error report reaches the logger under kSqliteTarget as one Error line: the result
// code in parentheses, the text, then the SQL.
TEST_F(ConnectionTest, SqlitesOwnDiagnosticsReachTheLogger) {
    quorvane_test::log_capture().clear();
    ASSERT_FALSE(connection_->exec("SELECT * FROM nowhere"));
    const auto lines = quorvane_test::log_capture().lines(kSqliteTarget);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].level, logging::Level::Error);
    EXPECT_EQ(lines[0].message, "(1) no such table: nowhere in \"SELECT * FROM nowhere\"");
}

// A second statement after the first is refused. Trailing blanks after the semicolon are fine.
// Text holding only a comment has no statement, so it also fails.
TEST_F(ConnectionTest, PrepareRefusesASecondStatementThatWouldNeverRun) {
    EXPECT_FALSE(connection_->prepare("INSERT INTO t (x) VALUES (1); DELETE FROM t"));
    EXPECT_TRUE(connection_->prepare("INSERT INTO t (x) VALUES (1);  \n"));
    EXPECT_FALSE(connection_->prepare("-- nothing"));
}

// column_text fails on an INTEGER value and on NULL, each with a Database error. The optional
// readers give nullopt for NULL and the value otherwise. step yields true with a row and false
// once the rows are used up.
TEST_F(ConnectionTest, ColumnReadsAreStrictAboutTheStorageClass) {
    ASSERT_TRUE(connection_->exec("INSERT INTO t (x, y) VALUES (7, NULL)"));
    auto statement = connection_->prepare("SELECT x, y FROM t");
    ASSERT_TRUE(statement);
    ASSERT_TRUE(statement->step().value());
    EXPECT_EQ(statement->column_int(0).value(), 7);
    auto as_text = statement->column_text(0);
    ASSERT_FALSE(as_text);
    EXPECT_EQ(as_text.error().code(), AppErrorCode::Database);
    EXPECT_FALSE(statement->column_text(1));
    EXPECT_EQ(statement->column_optional_text(1).value(), std::nullopt);
    EXPECT_EQ(statement->column_optional_int(0).value(), 7);
    EXPECT_FALSE(statement->step().value());
}

TEST_F(ConnectionTest, BoundTextKeepsQuotesAndEmbeddedZeroBytes) {
    // The explicit length 29 keeps the zero byte and the "end" after it; without it the string
    // would stop at the zero.
    const std::string tricky("it's \"x\"; DROP TABLE t;--\0end", 29);
    auto insert = connection_->prepare("INSERT INTO t (x, y) VALUES (?1, ?2)");
    ASSERT_TRUE(insert);
    ASSERT_TRUE(insert->bind_int(1, 1));
    ASSERT_TRUE(insert->bind_text(2, tricky));
    ASSERT_TRUE(insert->run());
    EXPECT_EQ(connection_->query_text("SELECT y FROM t").value(), tricky);
}

// A query that returns no row is a Database error, not zero.
TEST_F(ConnectionTest, NoRowIsAnError) {
    auto missing = connection_->query_int("SELECT x FROM t");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().code(), AppErrorCode::Database);
}

// The helper returns the closure's value after committing. It rolls back when the closure returns
// an error, and it rolls back and rethrows when the closure throws. Only the first insert
// survives, so rows() ends at 1.
TEST_F(ConnectionTest, TransactionCommitsOnSuccessAndRollsBackOnFailureOrThrow) {
    auto committed = transaction(*connection_, [](Connection& c) -> Result<int> {
        if (auto ok = c.exec("INSERT INTO t (x) VALUES (1)"); !ok) return fail(ok.error());
        return 5;
    });
    ASSERT_TRUE(committed);
    EXPECT_EQ(*committed, 5);

    auto failed = transaction(*connection_, [](Connection& c) -> Result<void> {
        if (auto ok = c.exec("INSERT INTO t (x) VALUES (2)"); !ok) return ok;
        return c.exec("INSERT INTO t (x) VALUES (NULL)");  // NOT NULL
    });
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().code(), AppErrorCode::Database);
    EXPECT_FALSE(connection_->in_transaction());

    EXPECT_THROW(transaction(*connection_,
                             [](Connection& c) -> Result<void> {
                                 (void)c.exec("INSERT INTO t (x) VALUES (3)");
                                 // The insert has already run inside the transaction when the
                                 // exception escapes, and it must not survive.
                                 throw std::runtime_error("boom");
                             }),
                 std::runtime_error);
    EXPECT_FALSE(connection_->in_transaction());
    EXPECT_EQ(rows(), 1);
}

// The SQLite message is wrapped in the current locale's database sentence.
TEST(ConnectionOpen, AMissingFolderFailsWithTheDatabaseCode) {
    quorvane_test::TempDir dir;
    auto opened = Connection::open(dir / "no/such/folder/x.sqlite3", kWriterFlags);
    ASSERT_FALSE(opened);
    EXPECT_EQ(opened.error().code(), AppErrorCode::Database);
    EXPECT_EQ(opened.error().message(), i18n::current().err_database("unable to open database file"));
}

}  // namespace
}  // namespace quorvane_lib::db
