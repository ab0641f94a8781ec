#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "db/statement.hpp"
#include "error/result.hpp"

struct sqlite3;

namespace quorvane_lib::db {

// SQLite's open flags as the catalogue uses them: we serialise each connection with a
// mutex of our own, so SQLite's per-connection mutex is left out.
inline constexpr int kWriterFlags = 0x8046;  // READWRITE | CREATE | URI | NOMUTEX
inline constexpr int kReaderFlags = 0x8041;  // READONLY | URI | NOMUTEX

// One SQLite connection. Move-only; closed when destroyed (statements still alive keep
// it open until they are finalized). Not thread-safe: Db hands it out under a mutex.
class Connection {
public:
    static Result<Connection> open(const std::filesystem::path& path, int flags);

    Connection(Connection&& other) noexcept;
    Connection& operator=(Connection&& other) noexcept;
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;
    ~Connection();

    Result<void> set_busy_timeout(std::chrono::milliseconds timeout);

    // Prepares the first statement of `sql`; the rest of the text must be empty.
    Result<Statement> prepare(std::string_view sql);
    // Runs every statement of a batch in order, discarding rows, and stops at the first
    // failure. Comments and blank text between statements are allowed.
    Result<void> exec(std::string_view batch);
    // First column of the first row of a query (for pragmas and counts); no row is an error.
    Result<std::int64_t> query_int(std::string_view sql);
    Result<std::string> query_text(std::string_view sql);

    // True while a transaction is open (SQLite's autocommit is off).
    bool in_transaction() const;
    // Runs ROLLBACK when a transaction is open; its own failure is ignored, as there is
    // nothing left to do about it. Returns whether a rollback was attempted.
    bool rollback();
    // Resets every statement of this connection that is still part-way through its rows,
    // so that no read transaction stays pinned to an old snapshot.
    void reset_unfinished_statements();

    std::int64_t last_insert_rowid() const;
    std::int64_t changes() const;

private:
    explicit Connection(sqlite3* handle) : handle_(handle) {}
    // The statement of a query, stepped onto its first row.
    Result<Statement> first_row(std::string_view sql);

    sqlite3* handle_ = nullptr;
};

}  // namespace quorvane_lib::db
