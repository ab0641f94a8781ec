/*
 * Turns duplicate records into the JSON sent to the page, with keys in insertion order; the seen
 * stamp is left out.
 */
#include "maintenance/duplicate_records.hpp"

namespace quorvane_lib::maintenance::duplicates {

nlohmann::ordered_json to_json(const DuplicateFile& file) {
    nlohmann::ordered_json out = nlohmann::ordered_json::object();
    out["id"] = file.id;
    out["path"] = file.path;
    out["size"] = file.size;
    out["modifiedAt"] = file.modified_at;
    return out;
}

nlohmann::ordered_json to_json(const DuplicateGroup& group) {
    nlohmann::ordered_json out = nlohmann::ordered_json::object();
    out["keep"] = to_json(group.keep);
    // Set to an empty array first, so a group without duplicates still sends [] rather than
    // leaving out the key.
    out["duplicates"] = nlohmann::ordered_json::array();
    for (const auto& file : group.duplicates) out["duplicates"].push_back(to_json(file));
    return out;
}

}  // namespace quorvane_lib::maintenance::duplicates
