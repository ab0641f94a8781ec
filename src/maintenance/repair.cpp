#include "maintenance/repair.hpp"

#include "db/transaction.hpp"
#include "logging/log.hpp"
#include "maintenance/relocate.hpp"
#include "text/utf8.hpp"

namespace quorvane_lib::maintenance::repair {

namespace {

namespace fs = std::filesystem;
using library::probe::MediaFormat;

constexpr std::string_view kTarget = "quorvane_lib::maintenance::repair";

// Matroska and WebM share one container, as do MP4 and QuickTime: either extension fits.
MediaFormat family(MediaFormat format) {
    if (format == MediaFormat::Mkv) return MediaFormat::Webm;
    if (format == MediaFormat::Mov) return MediaFormat::Mp4;
    return format;
}

}  // namespace

Result<std::vector<Row>> load_rows(db::Db& db) {
    return db.read([](db::Connection& connection) -> Result<std::vector<Row>> {
        auto statement = connection.prepare("SELECT id, path FROM media ORDER BY id");
        if (!statement) return tl::unexpected(std::move(statement.error()));
        std::vector<Row> rows;
        for (;;) {
            auto more = statement->step();
            if (!more) return tl::unexpected(std::move(more.error()));
            if (!*more) return rows;
            auto id = statement->column_int(0);
            if (!id) return tl::unexpected(std::move(id.error()));
            auto path = statement->column_text(1);
            if (!path) return tl::unexpected(std::move(path.error()));
            rows.push_back(Row{*id, std::move(*path)});
        }
    });
}

Result<void> update_row(db::Db& db, std::int64_t id, const std::string& path, library::MediaKind kind) {
    return db.write([&](db::Connection& connection) -> Result<void> {
        return db::transaction(connection, [&](db::Connection& writer) -> Result<void> {
            // The new name was just found free on disk, so a row holding it is left from a file
            // deleted since the last scan; it would block the update on the unique path.
            auto stale = writer.prepare("DELETE FROM media WHERE path = ?2 AND id <> ?1");
            if (!stale) return tl::unexpected(std::move(stale.error()));
            auto statement = writer.prepare("UPDATE media SET path = ?2, kind = ?3 WHERE id = ?1");
            if (!statement) return tl::unexpected(std::move(statement.error()));
            for (auto* each : {&*stale, &*statement}) {
                if (auto bound = each->bind_int(1, id); !bound) return bound;
                if (auto bound = each->bind_text(2, path); !bound) return bound;
            }
            if (auto bound = statement->bind_text(3, library::wire_name(kind)); !bound) return bound;
            if (auto ran = stale->run(); !ran) return ran;
            return statement->run();
        });
    });
}

std::optional<MediaFormat> mismatched_format(const fs::path& path) {
    const auto real = library::probe::sniff_format(path);
    if (!real) return std::nullopt;
    const auto named = library::probe::format_from_extension(relocate::split_name(path).extension);
    if (named && family(*named) == family(*real)) return std::nullopt;
    return real;
}

namespace detail {

Result<Step> repair_one(db::Db& db, const Row& row) {
    const fs::path path = row.path;
    const auto real = mismatched_format(path);
    if (!real) return Step::LeftAlone;
    const fs::path folder = path.parent_path();
    // The new name is stored as text: a folder that is not valid text cannot be written back.
    if (!path.has_parent_path() || !text::utf8::is_valid(folder.native())) return Step::LeftAlone;

    const auto stem = relocate::split_name(path).stem;
    const auto moved = relocate::move_to_free_name(path, folder, stem, real->extension());
    if (!moved) {
        logging::warn(kTarget, "修复扩展名失败 {}：{}", row.path, moved.error().message());
        return Step::Failed;
    }
    // The file keeps its new name even when its row cannot follow.
    if (auto updated = update_row(db, row.id, moved->native(), real->kind()); !updated) {
        return tl::unexpected(std::move(updated.error()));
    }
    logging::info(kTarget, "已修复扩展名：{} → {}", row.path, moved->native());
    return Step::Renamed;
}

}  // namespace detail

}  // namespace quorvane_lib::maintenance::repair
