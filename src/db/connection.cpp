/*
 * Wraps one SQLite handle: opening it, preparing single statements, running batches, reading
 * one-value queries and cleaning up after transactions. prepare and exec hand each raw statement
 * to a Statement at once, so it is finalized on every return path. query_int and query_text go
 * through first_row, which prepares a query and steps it onto its first row before column 0 is
 * read. Failures become AppErrors through sqlite_error, using the handle's message whenever a
 * handle exists.
 */
#include "db/connection.hpp"

#include <sqlite3.h>

#include <limits>
#include <utility>

#include "db/sqlite_error.hpp"
#include "db/sqlite_log.hpp"

namespace quorvane_lib::db {

// These tie the header's literal flag values to SQLite's own constants, so the build fails if the
// two ever disagree.
static_assert(kWriterFlags == (SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX));
static_assert(kReaderFlags == (SQLITE_OPEN_READONLY | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX));

Result<Connection> Connection::open(const std::filesystem::path& path, int flags) {
    // The log callback only takes effect before SQLite's first use in the process, so it is set at
    // every open, ahead of sqlite3_open_v2.
    route_sqlite_messages();
    sqlite3* handle = nullptr;
    const int rc = sqlite3_open_v2(path.c_str(), &handle, flags, nullptr);
    // Even a failed open usually hands back a handle that carries the message; it
    // still has to be closed.
    Connection connection(handle);
    if (rc != SQLITE_OK) {
        // Without a handle there is no connection message, only the generic text of the code.
        if (handle == nullptr) return fail(sqlite_error(sqlite3_errstr(rc)));
        return fail(sqlite_error(handle));
    }
    // Extended codes give later errors and log entries their finer code. sqlite_log_level masks
    // them back to the primary code.
    sqlite3_extended_result_codes(handle, 1);
    return connection;
}

Connection::Connection(Connection&& other) noexcept : handle_(std::exchange(other.handle_, nullptr)) {}

Connection& Connection::operator=(Connection&& other) noexcept {
    if (this != &other) {
        sqlite3_close_v2(handle_);
        handle_ = std::exchange(other.handle_, nullptr);
    }
    return *this;
}

Connection::~Connection() { sqlite3_close_v2(handle_); }

Result<void> Connection::set_busy_timeout(std::chrono::milliseconds timeout) {
    const auto ms = timeout.count() > std::numeric_limits<int>::max() ? std::numeric_limits<int>::max()
                                                                       : static_cast<int>(timeout.count());
    if (sqlite3_busy_timeout(handle_, ms) != SQLITE_OK) return fail(sqlite_error(handle_));
    return {};
}

Result<Statement> Connection::prepare(std::string_view sql) {
    sqlite3_stmt* raw = nullptr;
    const char* tail = nullptr;
    const int rc = sqlite3_prepare_v2(handle_, sql.data(), static_cast<int>(sql.size()), &raw, &tail);
    // Wrapped before any check, so each error return below still finalizes the statement.
    Statement statement(raw);
    if (rc != SQLITE_OK) return fail(sqlite_error(handle_));
    // Empty or comment-only text compiles to no statement while still returning SQLITE_OK.
    if (raw == nullptr) return fail(sqlite_error("the text holds no statement"));
    // tail points just past the first statement. "SELECT 1; " leaves " ", which passes, while
    // "SELECT 1; SELECT 2" leaves " SELECT 2" and is refused.
    const std::string_view rest = sql.substr(static_cast<std::size_t>(tail - sql.data()));
    if (rest.find_first_not_of(" \t\r\n;") != std::string_view::npos) {
        // A second statement would silently never run; say so instead.
        return fail(sqlite_error("more than one statement given to prepare"));
    }
    return statement;
}

Result<void> Connection::exec(std::string_view batch) {
    // sqlite3_prepare_v2 compiles only the first statement and reports where the next
    // one starts; walk the whole text so that no statement of the batch is skipped.
    const char* next = batch.data();
    const char* const end = batch.data() + batch.size();
    while (next < end) {
        sqlite3_stmt* raw = nullptr;
        const char* tail = nullptr;
        const int rc = sqlite3_prepare_v2(handle_, next, static_cast<int>(end - next), &raw, &tail);
        Statement statement(raw);
        if (rc != SQLITE_OK) return fail(sqlite_error(handle_));
        // Stops when prepare made no progress, so the loop cannot spin on one position.
        if (tail == nullptr || tail <= next) break;
        next = tail;
        // next already advanced, so blank text or a comment is skipped rather than compiled again.
        if (raw == nullptr) continue;  // only blanks or a comment
        // Each statement is stepped to its end. Statements before a failing one have already run;
        // only a caller's transaction undoes them.
        if (auto done = statement.run(); !done) return done;
    }
    return {};
}

Result<Statement> Connection::first_row(std::string_view sql) {
    auto statement = prepare(sql);
    if (!statement) return statement;
    auto row = statement->step();
    if (!row) return fail(std::move(row.error()));
    // step returns false on SQLITE_DONE, e.g. a SELECT over an empty table, which is reported as
    // an error here.
    if (!*row) return fail(sqlite_error("the query returned no row"));
    return statement;
}

Result<std::int64_t> Connection::query_int(std::string_view sql) {
    // column_int accepts only INTEGER storage, so a NULL result such as MAX over no rows fails
    // here instead of reading 0.
    return first_row(sql).and_then([](const Statement& row) { return row.column_int(0); });
}

Result<std::string> Connection::query_text(std::string_view sql) {
    return first_row(sql).and_then([](const Statement& row) { return row.column_text(0); });
}

// SQLite turns autocommit off at BEGIN and on again at COMMIT or ROLLBACK.
bool Connection::in_transaction() const { return sqlite3_get_autocommit(handle_) == 0; }

bool Connection::rollback() {
    if (!in_transaction()) return false;
    sqlite3_exec(handle_, "ROLLBACK", nullptr, nullptr, nullptr);
    return true;
}

void Connection::reset_unfinished_statements() {
    for (sqlite3_stmt* s = sqlite3_next_stmt(handle_, nullptr); s != nullptr; s = sqlite3_next_stmt(handle_, s)) {
        // Busy means stepped but neither finished nor reset. Resetting it ends the read it holds
        // open.
        if (sqlite3_stmt_busy(s) != 0) sqlite3_reset(s);
    }
}

std::int64_t Connection::last_insert_rowid() const { return sqlite3_last_insert_rowid(handle_); }

// Counts rows changed by the most recent INSERT, UPDATE or DELETE on this connection.
std::int64_t Connection::changes() const { return sqlite3_changes64(handle_); }

}  // namespace quorvane_lib::db
