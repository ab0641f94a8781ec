#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorvane_lib::framework::updater {

// A semantic version "MAJOR.MINOR.PATCH[-PRE][+BUILD]". Build metadata is kept for
// display but never takes part in ordering.
struct Version {
    std::uint64_t major = 0;
    std::uint64_t minor = 0;
    std::uint64_t patch = 0;
    std::vector<std::string> prerelease;  // dot-separated identifiers, empty for a release
    std::string build;
};

// Strict parse: no leading zeros in numeric parts, no empty identifiers, ASCII
// alphanumerics and '-' only. A leading "v" is not accepted.
std::optional<Version> parse_version(std::string_view text);

// Precedence: numbers first; a pre-release sorts before its release; pre-release
// identifiers compare numerically when both are numeric, numeric before alphanumeric,
// otherwise by ASCII; a shorter list of equal identifiers sorts first.
std::strong_ordering compare(const Version& a, const Version& b);

}  // namespace quorvane_lib::framework::updater
