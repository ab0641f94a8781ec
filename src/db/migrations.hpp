#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "db/connection.hpp"
#include "error/result.hpp"

namespace quorvane_lib::db::migrations {

// The schema version this program writes and understands.
inline constexpr std::int64_t kCurrentVersion = 2;

// Step k (kSteps[k - 1]) raises the schema to version k. SQLite keeps the statements'
// text in sqlite_master exactly as written: never edit a released step, add one.
extern const std::array<std::string_view, kCurrentVersion> kSteps;

// Reads user_version (a negative value counts as 0) and refuses a database made by a
// newer version with database_too_new. Changes nothing.
Result<std::int64_t> supported_version(Connection& writer);

// Brings the schema up to the current version, one committed transaction per step, each
// logged. A failed step is rolled back, leaving the version of the last completed step.
Result<void> migrate(Connection& writer);

}  // namespace quorvane_lib::db::migrations
