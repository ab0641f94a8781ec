/*
 * Holds the schema steps as SQL text and applies them in order to raise user_version.
 * supported_version reads and checks the stored version. migrate starts from that version and runs
 * each remaining step together with its version bump inside one transaction. Steps run through
 * exec, so each may hold several statements and comments.
 */
#include "db/migrations.hpp"

#include <fmt/format.h>

#include <utility>

#include "db/transaction.hpp"
#include "i18n/locale.hpp"
#include "i18n/messages.hpp"
#include "logging/log.hpp"

namespace quorvane_lib::db::migrations {

namespace {

constexpr std::string_view kTarget = "quorvane_lib::db::migrations";

constexpr std::string_view kStep1 =
    "-- 应用设置：每项设置一行，value 是该项的 JSON 值。\n"
    "CREATE TABLE settings (\n"
    "    key   TEXT PRIMARY KEY NOT NULL,\n"
    "    value TEXT NOT NULL\n"
    ") STRICT;\n";

constexpr std::string_view kStep2 =
    "-- 素材目录：用户添加的根目录，彼此不重叠。\n"
    "CREATE TABLE folders (\n"
    "    id       INTEGER PRIMARY KEY,\n"
    "    path     TEXT NOT NULL UNIQUE,\n"
    "    added_at INTEGER NOT NULL\n"
    ") STRICT;\n"
    "\n"
    "-- 扫描到的图片与视频。宽高为 0 表示无法从文件头读出；移除目录时一并删除。\n"
    "CREATE TABLE media (\n"
    "    id          INTEGER PRIMARY KEY,\n"
    "    folder_id   INTEGER NOT NULL REFERENCES folders (id) ON DELETE CASCADE,\n"
    "    path        TEXT NOT NULL UNIQUE,\n"
    "    kind        TEXT NOT NULL CHECK (kind IN ('image', 'video')),\n"
    "    width       INTEGER NOT NULL,\n"
    "    height      INTEGER NOT NULL,\n"
    "    duration_ms INTEGER,\n"
    "    size        INTEGER NOT NULL,\n"
    "    modified_at INTEGER NOT NULL\n"
    ") STRICT;\n"
    "\n"
    "CREATE INDEX media_by_time ON media (modified_at DESC, id DESC);\n"
    "CREATE INDEX media_by_kind_time ON media (kind, modified_at DESC, id DESC);\n"
    "CREATE INDEX media_by_folder ON media (folder_id);\n"
    "CREATE INDEX media_by_size ON media (size);\n";

}  // namespace

// The array's type fixes its length at kCurrentVersion, so adding a step without raising the
// version, or the reverse, fails to compile.
const std::array<std::string_view, kCurrentVersion> kSteps = {kStep1, kStep2};

Result<std::int64_t> supported_version(Connection& writer) {
    auto version = writer.query_int("PRAGMA user_version");
    if (!version) return version;
    if (*version > kCurrentVersion) {
        return fail(AppErrorCode::Database, std::string(i18n::current().database_too_new()));
    }
    // A negative stored version is treated as 0, so -3 runs every step from the first.
    return *version < 0 ? 0 : *version;
}

Result<void> migrate(Connection& writer) {
    auto version = supported_version(writer);
    if (!version) return fail(std::move(version.error()));

    // Starting from the stored version skips the steps already done: version 1 runs only
    // kSteps[1], and version 2 runs nothing.
    for (std::size_t index = static_cast<std::size_t>(*version); index < kSteps.size(); ++index) {
        const std::size_t step = index + 1;
        // std::size_t can hold values that int64 cannot. Such a step number is refused rather than
        // written as a wrapped version.
        if (!std::in_range<std::int64_t>(step)) {
            return fail(AppErrorCode::Internal, std::string(i18n::current().migration_out_of_range()));
        }
        const auto target = static_cast<std::int64_t>(step);
        auto done = transaction(writer, [&](Connection& connection) -> Result<void> {
            if (auto ok = connection.exec(kSteps[index]); !ok) return ok;
            // target is one past the index, so kSteps[0] writes user_version = 1. The version
            // write shares the step's closure and therefore its transaction.
            return connection.exec(fmt::format("PRAGMA user_version = {}", target));
        });
        // The first failing step ends the loop, so later steps are not tried and only completed
        // steps are logged.
        if (!done) return done;
        logging::info(kTarget, "数据库已迁移到版本 {}", target);
    }
    return {};
}

}  // namespace quorvane_lib::db::migrations
