#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "error/result.hpp"

struct sqlite3_stmt;

namespace quorvane_lib::db {

// The storage class SQLite reports for one column of the current row.
enum class ColumnType : std::uint8_t { Integer, Real, Text, Blob, Null };

// One prepared statement. Move-only; finalized when destroyed. A statement belongs to
// the closure that prepared it (Db::read / Db::write) and must not outlive it: the
// connection it runs on is only safe to touch while that closure holds its mutex.
class Statement {
public:
    Statement(Statement&& other) noexcept;
    Statement& operator=(Statement&& other) noexcept;
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    ~Statement();

    // Parameters are numbered from 1 (?1, ?2, ...). Text and blobs are copied.
    Result<void> bind_int(int index, std::int64_t value);
    Result<void> bind_real(int index, double value);
    Result<void> bind_text(int index, std::string_view value);
    Result<void> bind_blob(int index, std::span<const std::uint8_t> value);
    Result<void> bind_null(int index);
    Result<void> bind_optional_int(int index, const std::optional<std::int64_t>& value);
    Result<void> bind_optional_text(int index, const std::optional<std::string>& value);

    // Advances to the next row: true when a row is ready, false when the statement is done.
    Result<bool> step();
    // Steps until the statement is done, ignoring any rows (for INSERT, UPDATE, DELETE).
    Result<void> run();
    // Makes the statement ready to run again; the bound values stay.
    void reset();
    void clear_bindings();

    // Columns of the current row, numbered from 0. The typed reads are strict: a column
    // of another storage class is an error (NULL only through the optional forms).
    int column_count() const;
    ColumnType column_type(int index) const;
    Result<std::int64_t> column_int(int index) const;
    Result<double> column_real(int index) const;
    Result<std::string> column_text(int index) const;
    Result<std::vector<std::uint8_t>> column_blob(int index) const;
    Result<std::optional<std::int64_t>> column_optional_int(int index) const;
    Result<std::optional<std::string>> column_optional_text(int index) const;

private:
    friend class Connection;
    explicit Statement(sqlite3_stmt* handle) : handle_(handle) {}

    Result<void> checked_bind(int rc);
    AppError wrong_type(int index, ColumnType expected) const;

    sqlite3_stmt* handle_ = nullptr;
};

}  // namespace quorvane_lib::db
