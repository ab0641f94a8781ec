/*
 * Returns the update feed and key fixed at build time, and packs them into the updater plug-in's
 * JSON settings in a fixed key order.
 */
#include "config/updater.hpp"

namespace quorvane_lib::config {

std::string_view updater_endpoint() { return QUORVANE_UPDATER_ENDPOINT; }
std::string_view updater_public_key() { return QUORVANE_UPDATER_PUBKEY; }

nlohmann::ordered_json updater_settings() {
    nlohmann::ordered_json settings;
    settings["endpoints"] = nlohmann::ordered_json::array();
    // With no endpoint configured, "endpoints" stays an empty array rather than holding an empty
    // string. The key is written as it is, even when empty.
    if (!updater_endpoint().empty()) settings["endpoints"].push_back(std::string(updater_endpoint()));
    settings["pubkey"] = std::string(updater_public_key());
    settings["requireSignedVersion"] = true;
    settings["windows"] = nlohmann::ordered_json{{"installMode", "passive"}};
    return settings;
}

}  // namespace quorvane_lib::config
