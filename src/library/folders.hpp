#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "db/connection.hpp"
#include "error/result.hpp"
#include "library/records.hpp"

namespace quorvane_lib::library::folders {

// A watched folder as internal users need it.
struct FolderPath {
    std::int64_t id = 0;
    std::string path;
    friend bool operator==(const FolderPath&, const FolderPath&) = default;
};

// The canonical absolute form of a folder the user chose: links resolved, no "." or "..".
// NotFound when it cannot be resolved, InvalidInput when it is not a directory.
Result<std::filesystem::path> normalize_dir(const std::filesystem::path& path);

// Stores a new watched folder; refuses one that is the same as, inside, or around a stored one.
Result<LibraryFolder> add(db::Connection& writer, const std::filesystem::path& path);
// Every watched folder with its number of catalogue rows, ordered by path bytes.
Result<std::vector<LibraryFolder>> list(db::Connection& reader);
Result<std::vector<FolderPath>> list_paths(db::Connection& connection);
// Deletes a folder and, by cascade, its rows; answers the removed folder's path.
Result<std::string> remove(db::Connection& writer, std::int64_t id);

}  // namespace quorvane_lib::library::folders
