/*
 * Wraps one prepared SQLite statement: binding parameters, stepping rows and reading typed
 * columns. Each bind goes through checked_bind, which turns a non-OK code into an AppError
 * carrying the owning connection's message. The column readers check the stored type first and
 * refuse a mismatch, naming the column, the found type and the expected type, rather than letting
 * SQLite convert. The optional readers map NULL to an empty optional and otherwise use the strict
 * readers. The handle is finalized when the statement is destroyed or assigned over.
 */
#include "db/statement.hpp"

#include <fmt/format.h>
#include <sqlite3.h>

#include <utility>

#include "db/sqlite_error.hpp"

namespace quorvane_lib::db {

namespace {

// Anything outside the four storage classes, SQLITE_NULL included, becomes Null.
ColumnType type_of(int sqlite_type) {
    switch (sqlite_type) {
        case SQLITE_INTEGER: return ColumnType::Integer;
        case SQLITE_FLOAT: return ColumnType::Real;
        case SQLITE_TEXT: return ColumnType::Text;
        case SQLITE_BLOB: return ColumnType::Blob;
        default: return ColumnType::Null;
    }
}

// Only used to word the type-mismatch message.
std::string_view type_name(ColumnType type) {
    switch (type) {
        case ColumnType::Integer: return "integer";
        case ColumnType::Real: return "real";
        case ColumnType::Text: return "text";
        case ColumnType::Blob: return "blob";
        case ColumnType::Null: break;
    }
    return "null";
}

}  // namespace

// The source is left null, and finalizing a null handle in its destructor does nothing.
Statement::Statement(Statement&& other) noexcept : handle_(std::exchange(other.handle_, nullptr)) {}

Statement& Statement::operator=(Statement&& other) noexcept {
    if (this != &other) {
        sqlite3_finalize(handle_);
        handle_ = std::exchange(other.handle_, nullptr);
    }
    return *this;
}

Statement::~Statement() { sqlite3_finalize(handle_); }

Result<void> Statement::checked_bind(int rc) {
    // The statement's own connection supplies the message, so the caller needs no handle.
    if (rc != SQLITE_OK) return fail(sqlite_error(sqlite3_db_handle(handle_)));
    return {};
}

Result<void> Statement::bind_int(int index, std::int64_t value) {
    return checked_bind(sqlite3_bind_int64(handle_, index, value));
}

Result<void> Statement::bind_real(int index, double value) {
    return checked_bind(sqlite3_bind_double(handle_, index, value));
}

// SQLITE_TRANSIENT makes SQLite copy the bytes, so the viewed text need not outlive the call.
// Empty text binds as '' rather than NULL.
Result<void> Statement::bind_text(int index, std::string_view value) {
    // sqlite3_bind_text64 wants a non-null pointer even for the empty text.
    return checked_bind(sqlite3_bind_text64(handle_, index, value.empty() ? "" : value.data(), value.size(),
                                            SQLITE_TRANSIENT, SQLITE_UTF8));
}

Result<void> Statement::bind_blob(int index, std::span<const std::uint8_t> value) {
    // An empty span binds a zero-length blob, which stores X'' rather than NULL and never passes a
    // possibly null data pointer.
    if (value.empty()) return checked_bind(sqlite3_bind_zeroblob(handle_, index, 0));
    return checked_bind(sqlite3_bind_blob64(handle_, index, value.data(), value.size(), SQLITE_TRANSIENT));
}

Result<void> Statement::bind_null(int index) { return checked_bind(sqlite3_bind_null(handle_, index)); }

Result<void> Statement::bind_optional_int(int index, const std::optional<std::int64_t>& value) {
    return value ? bind_int(index, *value) : bind_null(index);
}

Result<void> Statement::bind_optional_text(int index, const std::optional<std::string>& value) {
    return value ? bind_text(index, *value) : bind_null(index);
}

// true means a row is ready and false means the statement finished. Any other code, including a
// busy result after the timeout, becomes an error.
Result<bool> Statement::step() {
    switch (sqlite3_step(handle_)) {
        case SQLITE_ROW: return true;
        case SQLITE_DONE: return false;
        default: return fail(sqlite_error(sqlite3_db_handle(handle_)));
    }
}

// Steps until SQLITE_DONE, discarding any rows, and returns the first failure.
Result<void> Statement::run() {
    for (;;) {
        auto row = step();
        if (!row) return fail(std::move(row.error()));
        if (!*row) return {};
    }
}

// Rewinds the statement for another run but keeps its bindings; clear_bindings sets every
// parameter back to NULL.
void Statement::reset() { sqlite3_reset(handle_); }

void Statement::clear_bindings() { sqlite3_clear_bindings(handle_); }

int Statement::column_count() const { return sqlite3_column_count(handle_); }

ColumnType Statement::column_type(int index) const { return type_of(sqlite3_column_type(handle_, index)); }

AppError Statement::wrong_type(int index, ColumnType expected) const {
    const char* name = sqlite3_column_name(handle_, index);
    // For example: "column 0 (value) holds null, expected text".
    return sqlite_error(fmt::format("column {} ({}) holds {}, expected {}", index, name != nullptr ? name : "?",
                                    type_name(column_type(index)), type_name(expected)));
}

Result<std::int64_t> Statement::column_int(int index) const {
    // The check is strict: a REAL 1.0 or TEXT "1" is refused rather than converted.
    if (column_type(index) != ColumnType::Integer) return fail(wrong_type(index, ColumnType::Integer));
    return sqlite3_column_int64(handle_, index);
}

Result<double> Statement::column_real(int index) const {
    if (column_type(index) != ColumnType::Real) return fail(wrong_type(index, ColumnType::Real));
    return sqlite3_column_double(handle_, index);
}

Result<std::string> Statement::column_text(int index) const {
    if (column_type(index) != ColumnType::Text) return fail(wrong_type(index, ColumnType::Text));
    // The text is fetched before its length, the order SQLite needs so that the byte count
    // describes the text returned.
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(handle_, index));
    const int size = sqlite3_column_bytes(handle_, index);
    // With TEXT storage already checked, a null pointer here comes only from a failed allocation.
    if (text == nullptr) return fail(sqlite_error(sqlite3_db_handle(handle_)));  // out of memory
    return std::string(text, static_cast<std::size_t>(size));
}

Result<std::vector<std::uint8_t>> Statement::column_blob(int index) const {
    if (column_type(index) != ColumnType::Blob) return fail(wrong_type(index, ColumnType::Blob));
    const auto* data = static_cast<const std::uint8_t*>(sqlite3_column_blob(handle_, index));
    const int size = sqlite3_column_bytes(handle_, index);
    // SQLite returns a null pointer for a zero-length blob, which becomes an empty vector rather
    // than an error.
    if (data == nullptr) return std::vector<std::uint8_t>{};  // a zero-length blob
    return std::vector<std::uint8_t>(data, data + size);
}

Result<std::optional<std::int64_t>> Statement::column_optional_int(int index) const {
    // NULL is checked first so that it never reaches the strict reader's type error. For example,
    // an image's NULL duration_ms gives an empty optional.
    if (column_type(index) == ColumnType::Null) return std::optional<std::int64_t>{};
    return column_int(index).map([](std::int64_t value) { return std::optional<std::int64_t>(value); });
}

Result<std::optional<std::string>> Statement::column_optional_text(int index) const {
    if (column_type(index) == ColumnType::Null) return std::optional<std::string>{};
    return column_text(index).map([](std::string value) { return std::optional<std::string>(std::move(value)); });
}

}  // namespace quorvane_lib::db
