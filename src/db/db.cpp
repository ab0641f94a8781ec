#include "db/db.hpp"

#include <chrono>

#include "db/migrations.hpp"
#include "logging/log.hpp"

namespace quorvane_lib::db {

namespace {

constexpr std::string_view kTarget = "quorvane_lib::db";
constexpr std::chrono::milliseconds kBusyTimeout{5000};

}  // namespace

detail::AfterClosure::~AfterClosure() {
    connection_.reset_unfinished_statements();
    if (connection_.rollback()) {
        try {
            logging::warn(kTarget, "{}连接在操作结束后仍处于事务中，已回滚", which_ == "writer" ? "写" : "读");
        } catch (...) {
            // Logging must not turn a clean-up into a second failure.
        }
    }
}

Result<Db> Db::open(const std::filesystem::path& path) {
    auto writer = Connection::open(path, kWriterFlags);
    if (!writer) return fail(std::move(writer.error()));
    if (auto ok = writer->set_busy_timeout(kBusyTimeout); !ok) return fail(std::move(ok.error()));
    // Refuse a database from a newer version before anything is changed on it: switching
    // its journal mode would already rewrite its header.
    if (auto version = migrations::supported_version(*writer); !version) return fail(std::move(version.error()));
    // The mode SQLite reports back is not checked: a file system without shared memory
    // keeps the old mode, and the program still works, only with readers waiting.
    if (auto mode = writer->query_text("PRAGMA journal_mode = 'WAL'"); !mode) return fail(std::move(mode.error()));
    if (auto ok = writer->exec("PRAGMA synchronous = NORMAL"); !ok) return fail(std::move(ok.error()));
    // The folders -> media cascade depends on it.
    if (auto ok = writer->exec("PRAGMA foreign_keys = 1"); !ok) return fail(std::move(ok.error()));
    if (auto ok = migrations::migrate(*writer); !ok) return fail(std::move(ok.error()));

    auto reader = Connection::open(path, kReaderFlags);
    if (!reader) return fail(std::move(reader.error()));
    if (auto ok = reader->set_busy_timeout(kBusyTimeout); !ok) return fail(std::move(ok.error()));
    return Db(std::move(*writer), std::move(*reader));
}

}  // namespace quorvane_lib::db
