#pragma once

#include <string_view>

#include <nlohmann/json.hpp>

namespace quorvane_lib::config {

// Set when the program is built (CMake cache variables QUORVANE_UPDATER_ENDPOINT and
// QUORVANE_UPDATER_PUBKEY); both are empty in a build given no update feed.
std::string_view updater_endpoint();
// The minisign public key, base64 of the key file: 152 characters.
std::string_view updater_public_key();

// The updater's plug-in settings: {"endpoints","pubkey","requireSignedVersion","windows"}.
nlohmann::ordered_json updater_settings();

}  // namespace quorvane_lib::config
