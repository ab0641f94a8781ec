#pragma once

#include <string>
#include <string_view>

namespace quorvane_lib::text {

// A-Z lowered, every other byte kept: for names that compare case-blind in ASCII only
// (URL schemes and hosts, media types, file extensions), whatever the process locale.
inline std::string ascii_lower(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

}  // namespace quorvane_lib::text
