#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quorvane_lib::civitai {

// The application/x-www-form-urlencoded serializer of the URL Standard: a space becomes
// "+", A-Z a-z 0-9 * - . _ stay, every other byte becomes an upper-case %XX escape.
// (libcurl's own escaping keeps "~" and writes a space as %20, which the service reads
// differently.) Pairs are joined by "=" and "&".
std::string form_urlencode(std::string_view text);
std::string form_urlencode(const std::vector<std::pair<std::string, std::string>>& pairs);

}  // namespace quorvane_lib::civitai
