/*
 * check_grant looks the command up in the table, then allows the call when any of its grants both
 * admits the caller's origin and has a window pattern that matches the label. The webviews field
 * is not consulted.
 */
#include "framework/grants.hpp"

#include <fnmatch.h>

#include <algorithm>

namespace quorvane_lib::framework {

GateVerdict check_grant(const GrantTable& table, std::string_view command, std::string_view label, bool app_origin) {
    auto found = table.find(command);
    if (found == table.end()) return GateVerdict::Unknown;
    std::string label_text(label);
    // For example, with a grant {windows: ["main*"], app_origin_only: true}, label "main-2" from
    // the app's page is Allowed, but NotAllowed from another origin. A command listed with no
    // grants is always NotAllowed.
    bool granted = std::any_of(found->second.begin(), found->second.end(), [&](const Grant& grant) {
        if (grant.app_origin_only && !app_origin) return false;
        return std::any_of(grant.windows.begin(), grant.windows.end(), [&](const std::string& pattern) {
            // With flags 0, "*" also matches "/" inside a label.
            return ::fnmatch(pattern.c_str(), label_text.c_str(), 0) == 0;
        });
    });
    return granted ? GateVerdict::Allowed : GateVerdict::NotAllowed;
}

}  // namespace quorvane_lib::framework
