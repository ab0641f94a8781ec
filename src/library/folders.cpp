/*
 * Keeps the folders table. Adding canonicalises a chosen directory, compares it component by
 * component with every stored folder and inserts it with a millisecond timestamp. Listing reads
 * folders either with their media counts or as bare ids and paths, both ordered by path. Removing
 * reads the path and then deletes the row. Each function runs on the connection it is given,
 * returns the first database failure unchanged and words refusals in the current locale.
 */
#include "library/folders.hpp"

#include <algorithm>
#include <chrono>
#include <system_error>

#include "i18n/locale.hpp"
#include "i18n/messages.hpp"
#include "text/utf8.hpp"

namespace quorvane_lib::library::folders {

namespace fs = std::filesystem;

namespace {

enum class Relation { Apart, Same, Overlapping };

// Decided on whole components, so "/m/F1" is neither inside nor around "/m/F".
Relation relation(const fs::path& a, const fs::path& b) {
    // mismatch stops at the first differing component or at the end of the shorter path. For
    // example, /m/a against /m/a/b ends a but stops b at "b", so the result is Overlapping, while
    // /m/a against /m/b stops both mid-path, so the result is Apart.
    auto [a_end, b_end] = std::mismatch(a.begin(), a.end(), b.begin(), b.end());
    if (a_end == a.end() && b_end == b.end()) return Relation::Same;
    if (a_end == a.end() || b_end == b.end()) return Relation::Overlapping;
    return Relation::Apart;
}

// The folder's id and path, the first two columns of the statement's current row.
Result<FolderPath> read_folder_path(const db::Statement& row) {
    auto id = row.column_int(0);
    if (!id) return fail(id.error());
    auto path = row.column_text(1);
    if (!path) return fail(path.error());
    return FolderPath{*id, std::move(*path)};
}

// Milliseconds since 1970; a clock set before it gives 0. (The clock's nanosecond count
// cannot exceed the millisecond range, so there is no overflow to saturate.)
std::int64_t now_millis() {
    const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
    return std::max<std::int64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(since_epoch).count(), 0);
}

}  // namespace

Result<fs::path> normalize_dir(const fs::path& path) {
    std::error_code error;
    // The system's error text is not kept: the user only needs to know the folder is gone.
    auto canonical = fs::canonical(path, error);
    if (error) return fail(AppErrorCode::NotFound, std::string(i18n::current().folder_inaccessible()));
    // is_directory returns false when it fails with an error code, so that case also ends as not a
    // folder.
    if (!fs::is_directory(canonical, error))
        return fail(AppErrorCode::InvalidInput, std::string(i18n::current().not_a_folder()));
    return canonical;
}

Result<LibraryFolder> add(db::Connection& writer, const fs::path& path) {
    auto canonical = normalize_dir(path);
    if (!canonical) return fail(canonical.error());
    // Only a path whose native bytes are valid UTF-8 is stored, as text.
    const std::string text = canonical->native();
    if (!text::utf8::is_valid(text))
        return fail(AppErrorCode::InvalidInput, std::string(i18n::current().folder_path_unsupported()));

    // Every stored folder is compared, so an overlap is caught whichever side is nested; the first
    // clash in path order decides the message.
    auto stored = list_paths(writer);
    if (!stored) return fail(stored.error());
    for (const auto& folder : *stored) {
        switch (relation(*canonical, fs::path(folder.path))) {
            case Relation::Same:
                return fail(AppErrorCode::InvalidInput, std::string(i18n::current().folder_already_added()));
            case Relation::Overlapping:
                return fail(AppErrorCode::InvalidInput, i18n::current().err_folder_overlap(folder.path));
            case Relation::Apart: break;
        }
    }

    auto insert = writer.prepare("INSERT INTO folders (path, added_at) VALUES (?1, ?2)");
    if (!insert) return fail(insert.error());
    if (auto bound = insert->bind_text(1, text); !bound) return fail(bound.error());
    if (auto bound = insert->bind_int(2, now_millis()); !bound) return fail(bound.error());
    if (auto ran = insert->run(); !ran) return fail(ran.error());
    // A new folder has no media rows yet, so its count starts at 0, and its id is that of the row
    // just inserted.
    return LibraryFolder{writer.last_insert_rowid(), text, 0};
}

Result<std::vector<LibraryFolder>> list(db::Connection& reader) {
    // The LEFT JOIN keeps folders that have no media, and COUNT(m.id) counts only matched rows,
    // giving 0 for them rather than 1.
    auto statement = reader.prepare(
        "SELECT f.id, f.path, COUNT(m.id)\n"
        "         FROM folders f LEFT JOIN media m ON m.folder_id = f.id\n"
        "         GROUP BY f.id ORDER BY f.path");
    if (!statement) return fail(statement.error());
    std::vector<LibraryFolder> folders;
    while (true) {
        auto stepped = statement->step();
        if (!stepped) return fail(stepped.error());
        // When step answers false there are no more rows, so the gathered list is returned, empty
        // when no folder is stored.
        if (!*stepped) return folders;
        auto folder = read_folder_path(*statement);
        if (!folder) return fail(folder.error());
        auto count = statement->column_int(2);
        if (!count) return fail(count.error());
        // The count is clamped at 0 before the cast to unsigned, so the cast never wraps.
        folders.push_back({folder->id, std::move(folder->path), static_cast<std::uint64_t>(std::max<std::int64_t>(*count, 0))});
    }
}

Result<std::vector<FolderPath>> list_paths(db::Connection& connection) {
    auto statement = connection.prepare("SELECT id, path FROM folders ORDER BY path");
    if (!statement) return fail(statement.error());
    std::vector<FolderPath> folders;
    while (true) {
        auto stepped = statement->step();
        if (!stepped) return fail(stepped.error());
        if (!*stepped) return folders;
        auto folder = read_folder_path(*statement);
        if (!folder) return fail(folder.error());
        folders.push_back(std::move(*folder));
    }
}

Result<std::string> remove(db::Connection& writer, std::int64_t id) {
    auto select = writer.prepare("SELECT path FROM folders WHERE id = ?1");
    if (!select) return fail(select.error());
    if (auto bound = select->bind_int(1, id); !bound) return fail(bound.error());
    auto stepped = select->step();
    if (!stepped) return fail(stepped.error());
    // An id with no row is NotFound, worded as already removed, and nothing is deleted.
    if (!*stepped) return fail(AppErrorCode::NotFound, std::string(i18n::current().folder_already_removed()));
    auto removed_path = select->column_text(0);
    if (!removed_path) return fail(removed_path.error());
    // The reset ends the select's read before the same connection deletes the row.
    select->reset();

    auto remove_row = writer.prepare("DELETE FROM folders WHERE id = ?1");
    if (!remove_row) return fail(remove_row.error());
    if (auto bound = remove_row->bind_int(1, id); !bound) return fail(bound.error());
    if (auto ran = remove_row->run(); !ran) return fail(ran.error());
    // The path read before the deletion is answered, since the row no longer holds it afterwards.
    return removed_path;
}

}  // namespace quorvane_lib::library::folders
