#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace quorvane_lib::framework {

// One permission to call one command: from windows whose label matches one of the
// patterns (shell-style globs), and only from the application's own page.
struct Grant {
    std::vector<std::string> windows;
    std::vector<std::string> webviews;  // unused here: each window holds exactly one web view
    bool app_origin_only = true;
    friend bool operator==(const Grant&, const Grant&) = default;
};

// Command name -> its grants. A name absent from the table is unknown to the page
// channel; a name present but not granted to the caller is refused.
using GrantTable = std::map<std::string, std::vector<Grant>, std::less<>>;

enum class GateVerdict { Allowed, NotAllowed, Unknown };

GateVerdict check_grant(const GrantTable& table, std::string_view command, std::string_view label, bool app_origin);

}  // namespace quorvane_lib::framework
