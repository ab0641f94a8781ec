#pragma once

#include <string>
#include <string_view>

namespace quorvane_lib::text::utf8 {

// True when bytes are well-formed UTF-8 (no surrogates, no overlong forms).
bool is_valid(std::string_view bytes);

// bytes as text: each maximal ill-formed subsequence becomes U+FFFD, so two
// different byte names can read the same, but the result is always valid UTF-8.
std::string lossy(std::string_view bytes);

}  // namespace quorvane_lib::text::utf8
