#pragma once
// SQLite's own diagnostics (a recovered journal, a failed statement, an auto-index) go to its
// error log callback, which nobody reads unless it is set: routed into the logger at target
// "sqlite", they reach the log file like every other diagnostic.

#include "logging/log.hpp"

namespace quorvane_lib::db {

inline constexpr std::string_view kSqliteTarget = "sqlite";

// The level of one SQLite log entry by its result code: notices Info, warnings Warn, a schema
// change that made a statement be prepared again Debug (routine), every error Error.
logging::Level sqlite_log_level(int code);

// Sets SQLite's error log callback. SQLite takes it only before its first use in the process,
// so the first connection's open calls this; later calls do nothing.
void route_sqlite_messages();

}  // namespace quorvane_lib::db
