#pragma once

#include <sqlite3.h>

#include <string_view>

#include "error/app_error.hpp"

namespace quorvane_lib::db {

// The one place where an SQLite failure becomes an AppError: SQLite's own message
// of the connection's last failure is the detail of the Database sentence.
inline error::AppError sqlite_error(sqlite3* handle) {
    return error::AppError::from_database(handle != nullptr ? sqlite3_errmsg(handle) : sqlite3_errstr(SQLITE_NOMEM));
}

// For failures found by our wrapper rather than reported by SQLite (wrong column type,
// no row): still database failures, worded in SQLite's manner.
inline error::AppError sqlite_error(std::string_view detail) { return error::AppError::from_database(detail); }

}  // namespace quorvane_lib::db
