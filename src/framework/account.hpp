#pragma once

#include <optional>
#include <string>

namespace quorvane_lib::framework {

// This process's user's home folder as the user database records it, whatever the environment
// says; none when the database has no entry for the user.
std::optional<std::string> account_home();

}  // namespace quorvane_lib::framework
