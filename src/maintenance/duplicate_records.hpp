#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "maintenance/file_stamp.hpp"

namespace quorvane_lib::maintenance::duplicates {

// One catalogued file of a set of byte-identical files.
struct DuplicateFile {
    std::string path;
    std::int64_t id = 0;
    std::uint64_t size = 0;  // a negative stored size reads as 0
    std::int64_t modified_at = 0;
    // The file as the search found it before comparing it (not sent to the page): the
    // mover acts only on files still as they were.
    std::optional<FileStamp> seen{};

    friend bool operator==(const DuplicateFile&, const DuplicateFile&) = default;
};

// The file proposed to stay and its surplus copies (at least one).
struct DuplicateGroup {
    DuplicateFile keep;
    std::vector<DuplicateFile> duplicates;

    friend bool operator==(const DuplicateGroup&, const DuplicateGroup&) = default;
};

// {"id","path","size","modifiedAt"} and {"keep","duplicates"}, keys in that order.
nlohmann::ordered_json to_json(const DuplicateFile& file);
nlohmann::ordered_json to_json(const DuplicateGroup& group);

}  // namespace quorvane_lib::maintenance::duplicates
