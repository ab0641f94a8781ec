/*
 * Catalogue opens a real "library.sqlite3" in a fresh TempDir and gives tests helpers to insert
 * folder and media rows, run SQL and read a count, reporting any failure through gtest. dir_ is
 * declared before db_, so the folder exists when the database opens in the constructor and
 * outlives it on destruction. The insert helpers return the new row id, or -1 after a recorded
 * failure.
 */
#pragma once

// A real catalogue file in a temporary folder, with direct row inserts for tests.

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "db/db.hpp"
#include "support/temp_dir.hpp"

namespace quorvane_lib::library::testing {

class Catalogue {
public:
    // Uses dir_ before db_ is built, which holds only because dir_ is declared first.
    Catalogue() : db_(open(dir_)) {}

    db::Db& db() { return db_; }
    const std::filesystem::path& dir() const { return dir_.path(); }

    std::int64_t add_folder(const std::string& path) {
        return exec_insert("INSERT INTO folders (path, added_at) VALUES (?1, 0)", [&](db::Statement& s) {
            return s.bind_text(1, path);
        });
    }

    // Height is always 10; width, duration and size have defaults so tests name only what they
    // check.
    std::int64_t add_media(std::int64_t folder_id, const std::string& path, const std::string& kind,
                           std::int64_t modified_at, std::int64_t width = 10, std::optional<std::int64_t> duration = {},
                           std::int64_t size = 1) {
        return exec_insert(
            "INSERT INTO media (folder_id, path, kind, width, height, duration_ms, size, modified_at) "
            "VALUES (?1, ?2, ?3, ?4, 10, ?5, ?6, ?7)",
            [&](db::Statement& s) -> Result<void> {
                // All seven binds run while the list is built, before any is checked; the first
                // failure found is returned.
                for (auto bound : {s.bind_int(1, folder_id), s.bind_text(2, path), s.bind_text(3, kind),
                                   s.bind_int(4, width), s.bind_optional_int(5, duration), s.bind_int(6, size),
                                   s.bind_int(7, modified_at)})
                    if (!bound) return bound;
                return {};
            });
    }

    void exec(const std::string& sql) {
        auto done = db_.write([&](db::Connection& c) { return c.exec(sql); });
        ASSERT_TRUE(done) << done.error().message();
    }

    std::int64_t count(const std::string& sql) {
        auto counted = db_.read([&](db::Connection& c) { return c.query_int(sql); });
        EXPECT_TRUE(counted) << counted.error().message();
        // -1 stands for a failed count, after the failure has been recorded.
        return counted.value_or(-1);
    }

private:
    // Throws, since a constructor cannot return a Result.
    static db::Db open(const quorvane_test::TempDir& dir) {
        auto opened = db::Db::open(dir / "library.sqlite3");
        if (!opened) throw std::runtime_error(opened.error().message());
        return std::move(*opened);
    }

    template <typename Bind>
    std::int64_t exec_insert(const std::string& sql, Bind bind) {
        // Prepare, bind, run and read the row id happen in one write, and each failure becomes the
        // returned error.
        auto id = db_.write([&](db::Connection& c) -> Result<std::int64_t> {
            auto s = c.prepare(sql);
            if (!s) return fail(s.error());
            if (auto bound = bind(*s); !bound) return fail(bound.error());
            if (auto ran = s->run(); !ran) return fail(ran.error());
            return c.last_insert_rowid();
        });
        EXPECT_TRUE(id) << id.error().message();
        return id.value_or(-1);
    }

    quorvane_test::TempDir dir_;
    db::Db db_;
};

}  // namespace quorvane_lib::library::testing
