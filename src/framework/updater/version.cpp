/*
 * Parses and orders semantic versions. parse_version takes build metadata after the first '+',
 * then prerelease identifiers after the first '-', and requires exactly three dot-separated
 * numbers without leading zeros. compare orders by major, minor and patch, and ranks a version
 * without prerelease above one with it. Otherwise it compares prerelease identifiers pairwise,
 * numbers by value and below alphanumerics, then by count. Build metadata is stored but never
 * compared.
 */
#include "framework/updater/version.hpp"

#include <algorithm>
#include <charconv>

namespace quorvane_lib::framework::updater {
namespace {

bool all_digits(std::string_view text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool identifier_chars(std::string_view text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
    });
}

std::optional<std::uint64_t> number(std::string_view text) {
    // "0" alone passes but "01" is refused; from_chars reports values above 2^64-1 as an error, so
    // those are refused too.
    if (!all_digits(text) || (text.size() > 1 && text[0] == '0')) return std::nullopt;
    std::uint64_t value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

std::vector<std::string_view> split_dots(std::string_view text) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    while (true) {
        std::size_t dot = text.find('.', start);
        // Empty parts are kept, e.g. "1..2" gives "1", "", "2", so per-part checks reject empty
        // identifiers.
        parts.push_back(text.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start));
        if (dot == std::string_view::npos) return parts;
        start = dot + 1;
    }
}

std::strong_ordering compare_identifier(std::string_view a, std::string_view b) {
    const bool a_num = all_digits(a);
    const bool b_num = all_digits(b);
    if (a_num && b_num) {
        // Numeric identifiers have no leading zeros, so length orders them first.
        if (a.size() != b.size()) return a.size() <=> b.size();
        return a.compare(b) <=> 0;
    }
    // A numeric identifier sorts below an alphanumeric one, e.g. "1" before "alpha".
    if (a_num != b_num) return a_num ? std::strong_ordering::less : std::strong_ordering::greater;
    return a.compare(b) <=> 0;
}

}  // namespace

std::optional<Version> parse_version(std::string_view text) {
    Version version;
    // Cutting at '+' first keeps a '-' inside build metadata, as in "1.0.0+build-5", from being
    // read as a prerelease.
    if (auto plus = text.find('+'); plus != std::string_view::npos) {
        std::string_view build = text.substr(plus + 1);
        for (auto part : split_dots(build)) {
            if (!identifier_chars(part)) return std::nullopt;
        }
        version.build = std::string(build);
        text = text.substr(0, plus);
    }
    if (auto dash = text.find('-'); dash != std::string_view::npos) {
        for (auto part : split_dots(text.substr(dash + 1))) {
            if (!identifier_chars(part)) return std::nullopt;
            // Numeric prerelease identifiers may not have leading zeros, while build identifiers
            // may.
            if (all_digits(part) && part.size() > 1 && part[0] == '0') return std::nullopt;
            version.prerelease.emplace_back(part);
        }
        text = text.substr(0, dash);
    }
    auto core = split_dots(text);
    if (core.size() != 3) return std::nullopt;
    auto major = number(core[0]);
    auto minor = number(core[1]);
    auto patch = number(core[2]);
    if (!major || !minor || !patch) return std::nullopt;
    version.major = *major;
    version.minor = *minor;
    version.patch = *patch;
    return version;
}

std::strong_ordering compare(const Version& a, const Version& b) {
    if (auto c = a.major <=> b.major; c != 0) return c;
    if (auto c = a.minor <=> b.minor; c != 0) return c;
    if (auto c = a.patch <=> b.patch; c != 0) return c;
    // Example: 1.0.0 is greater than 1.0.0-rc.1, and two versions without prerelease but with
    // different build strings compare equal.
    if (a.prerelease.empty() || b.prerelease.empty()) {
        if (a.prerelease.empty() == b.prerelease.empty()) return std::strong_ordering::equal;
        return a.prerelease.empty() ? std::strong_ordering::greater : std::strong_ordering::less;
    }
    const std::size_t common = std::min(a.prerelease.size(), b.prerelease.size());
    for (std::size_t i = 0; i < common; ++i) {
        if (auto c = compare_identifier(a.prerelease[i], b.prerelease[i]); c != 0) return c;
    }
    // When all shared identifiers tie, the longer list is greater: 1.0.0-alpha is less than
    // 1.0.0-alpha.1.
    return a.prerelease.size() <=> b.prerelease.size();
}

}  // namespace quorvane_lib::framework::updater
