// Which directory entries are favourites: the name alone decides, read as bytes.

#include <algorithm>
#include <charconv>
#include <string>

#include "civitai/favorites.hpp"

namespace quorvane_lib::civitai::favorites {

namespace {

constexpr std::string_view kPrefix = "civitai-";
constexpr std::string_view kPartPrefix = ".civitai-";
constexpr std::string_view kPartSuffix = ".part";

}  // namespace

std::string part_name(std::int64_t id) { return std::string(kPartPrefix) + std::to_string(id) + std::string(kPartSuffix); }

std::optional<std::int64_t> parse_part_name(std::string_view name) {
    // The length test requires at least one character between prefix and suffix, so
    // ".civitai-.part" is refused before parsing.
    if (name.size() <= kPartPrefix.size() + kPartSuffix.size() || !name.starts_with(kPartPrefix) || !name.ends_with(kPartSuffix)) {
        return std::nullopt;
    }
    const std::string_view number = name.substr(kPartPrefix.size(), name.size() - kPartPrefix.size() - kPartSuffix.size());
    std::int64_t id = 0;
    const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), id);
    // from_chars rejects a leading '+'. A '-' is parsed, but "-5" then fails the id <= 0 test.
    if (error != std::errc() || end != number.data() + number.size() || id <= 0) return std::nullopt;
    // Only the exact spelling a download writes: no sign, no leading zeros.
    if (name != part_name(id)) return std::nullopt;
    return id;
}

std::optional<std::int64_t> parse_favorite_id(std::string_view name) {
    if (name.substr(0, kPrefix.size()) != kPrefix) return std::nullopt;
    const std::string_view rest = name.substr(kPrefix.size());
    const auto dot = rest.find('.');
    // Exactly one dot, so "civitai-7.tar.gz" is refused while "civitai-7.png" passes.
    if (dot == std::string_view::npos || rest.find('.', dot + 1) != std::string_view::npos) return std::nullopt;
    std::string_view number = rest.substr(0, dot);
    // Catches "civitai-.png" (no number) and "civitai-7." (empty extension).
    if (number.empty() || dot + 1 == rest.size()) return std::nullopt;
    bool negative = false;
    if (number.front() == '+' || number.front() == '-') {
        negative = number.front() == '-';
        number.remove_prefix(1);
    }
    if (number.empty() || !std::all_of(number.begin(), number.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return std::nullopt;
    }
    // Read with the sign, so that the whole signed 64-bit range is checked for overflow.
    std::string digits = (negative ? "-" : "") + std::string(number);
    std::int64_t id = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), id);
    // For example, "civitai-007.jpg" yields 7 and "civitai-+7.png" yields 7. Twenty nines overflow
    // and give result_out_of_range, so the name is refused.
    if (error != std::errc() || end != digits.data() + digits.size() || id <= 0) return std::nullopt;
    return id;
}

}  // namespace quorvane_lib::civitai::favorites
