#pragma once

#include <string>
#include <string_view>

namespace quorvane_lib::text::utf8 {

// True when bytes are well-formed UTF-8 (no surrogates, no overlong forms).
bool is_valid(std::string_view bytes);

// bytes as text: each maximal ill-formed subsequence becomes U+FFFD, so two
// different byte names can read the same, but the result is always valid UTF-8.
std::string lossy(std::string_view bytes);

// bytes without the characters of Unicode's White_Space property at either end
// (ASCII blanks and controls 9-13, U+0085, U+00A0, U+1680, U+2000-U+200A, U+2028,
// U+2029, U+202F, U+205F, U+3000). Ill-formed bytes are never trimmed.
std::string_view trim_white_space(std::string_view bytes);

}  // namespace quorvane_lib::text::utf8
