#pragma once

#include <string>

#include "framework/grants.hpp"

namespace quorvane_lib::config {

// The per-window grants of every call a page may make: the program's commands and the
// framework's page operations, resolved from one capability per window label.
const framework::GrantTable& command_grant_table();

// "allow-library-page" for "library_page": what a capability lists to grant a command.
std::string allow_permission(std::string_view command);

}  // namespace quorvane_lib::config
