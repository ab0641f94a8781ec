/*
 * Test fixture around a real catalogue database opened in a fresh temporary folder. The
 * constructor opens the database and then inserts folder row 1 for that folder, so every media row
 * add writes, all with folder_id 1, refers to an existing folder. Writes go through the Db's write
 * callback and reads through read, and failures become gtest failures or fallback values rather
 * than exceptions.
 */
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "db/db.hpp"
#include "maintenance/temp_folder.hpp"

// A real catalogue file in a fresh folder, with one watched folder for the rows.
class Catalogue {
public:
    // folder_ is declared before db_, so the folder already exists when this initializer opens the
    // database inside it.
    Catalogue() : db_(open(folder_ / "library.sqlite3")) {
        exec("INSERT INTO folders (id, path, added_at) VALUES (1, '" + folder_.path().string() + "', 0)");
    }

    quorvane_lib::db::Db& db() { return db_; }

    // Inserts a media row and answers its id.
    std::int64_t add(const std::string& path, std::int64_t size, std::int64_t modified_at = 0,
                     const char* kind = "image") {
        // Binds path, kind, size and modification time and returns the new row id; a failure is
        // recorded as a test failure and the method returns -1.
        auto id = db_.write([&](quorvane_lib::db::Connection& c) -> quorvane_lib::Result<std::int64_t> {
            auto s = c.prepare(
                "INSERT INTO media (folder_id, path, kind, width, height, size, modified_at) "
                "VALUES (1, ?1, ?2, 0, 0, ?3, ?4)");
            if (!s) return tl::unexpected(s.error());
            s->bind_text(1, path);
            s->bind_text(2, kind);
            s->bind_int(3, size);
            s->bind_int(4, modified_at);
            if (auto ran = s->run(); !ran) return tl::unexpected(ran.error());
            return c.last_insert_rowid();
        });
        EXPECT_TRUE(id) << id.error().message();
        return id.value_or(-1);
    }

    void exec(const std::string& sql) {
        auto done = db_.write([&](quorvane_lib::db::Connection& c) { return c.exec(sql); });
        ASSERT_TRUE(done) << done.error().message();
    }

    struct Row {
        std::int64_t id;
        std::string path;
        std::string kind;
        friend bool operator==(const Row&, const Row&) = default;
    };
    // Rows come in id order; a step error simply ends the loop, and a failed read yields an empty
    // list.
    std::vector<Row> rows() {
        auto rows = db_.read([](quorvane_lib::db::Connection& c) -> quorvane_lib::Result<std::vector<Row>> {
            auto s = c.prepare("SELECT id, path, kind FROM media ORDER BY id");
            if (!s) return tl::unexpected(s.error());
            std::vector<Row> out;
            while (s->step().value_or(false)) out.push_back({*s->column_int(0), *s->column_text(1), *s->column_text(2)});
            return out;
        });
        return rows.value_or(std::vector<Row>{});
    }

    const TempFolder& files() const { return folder_; }

private:
    // Throws because a member initializer has no other way to report a failed open.
    static quorvane_lib::db::Db open(const std::filesystem::path& path) {
        auto db = quorvane_lib::db::Db::open(path);
        if (!db) throw std::runtime_error(db.error().message());
        return std::move(*db);
    }

    TempFolder folder_;
    quorvane_lib::db::Db db_;
};
