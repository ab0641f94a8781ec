/*
 * Connects SQLite's process-wide error log callback to the program's logger, choosing each entry's
 * level from its result code.
 */
#include "db/sqlite_log.hpp"

#include <sqlite3.h>

#include <mutex>

namespace quorvane_lib::db {

namespace {

void write_entry(void*, int code, const char* message) {
    // A null message is logged as empty text rather than handed to the formatter.
    logging::logf(sqlite_log_level(code), kSqliteTarget, "({}) {}", code, message != nullptr ? message : "");
}

}  // namespace

logging::Level sqlite_log_level(int code) {
    // Masking drops extended bits, so an extended notice code maps back to SQLITE_NOTICE and is
    // logged at Info.
    switch (code & 0xff) {
        case SQLITE_NOTICE: return logging::Level::Info;
        case SQLITE_WARNING: return logging::Level::Warn;
        case SQLITE_SCHEMA: return logging::Level::Debug;
        default: return logging::Level::Error;
    }
}

void route_sqlite_messages() {
    static std::once_flag once;
    // call_once ensures that concurrent first opens install the callback exactly once.
    std::call_once(once, [] { sqlite3_config(SQLITE_CONFIG_LOG, &write_entry, nullptr); });
}

}  // namespace quorvane_lib::db
