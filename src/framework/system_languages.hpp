#pragma once

#include <string>
#include <vector>

namespace quorvane_lib::framework {

// The user's language names, most preferred first, as GLib derives them from LANGUAGE,
// LC_ALL, LC_MESSAGES and LANG: each with its variants ("ja_JP.UTF-8", "ja_JP", "ja"),
// and "C" last.
std::vector<std::string> system_language_names();

}  // namespace quorvane_lib::framework
