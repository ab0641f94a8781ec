/*
 * Parses the outside-supplied parts of an asset request. The URL path is split into its token and
 * the encoded file path, which is decoded segment by segment. A Range header becomes the whole
 * file, one byte range or an unsatisfiable answer, the fit argument becomes a pixel count, and
 * tokens are compared in constant time. Each function reads only its arguments.
 */
#include "framework/assets/request.hpp"

#include <limits>

#include "framework/asset_scope.hpp"

namespace quorvane_lib::framework::assets {

namespace {

std::string_view trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Reads the leading decimal digits of `text`, saturating at the largest value: a number too
// big to hold lies past the end of every file, which is what it means anyway.
std::optional<std::uint64_t> take_number(std::string_view& text) {
    if (text.empty() || !is_digit(text.front())) return std::nullopt;
    constexpr auto kMax = std::numeric_limits<std::uint64_t>::max();
    std::uint64_t value = 0;
    while (!text.empty() && is_digit(text.front())) {
        const auto digit = static_cast<std::uint64_t>(text.front() - '0');
        // Saturates instead of wrapping: once value exceeds (kMax - digit) / 10, it stays kMax for
        // every further digit.
        value = value > (kMax - digit) / 10 ? kMax : value * 10 + digit;
        text.remove_prefix(1);
    }
    return value;
}

bool equals_ignoring_case(std::string_view text, std::string_view lower) {
    if (text.size() != lower.size()) return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != lower[i]) return false;
    }
    return true;
}

RangeAnswer parse_one_range(std::string_view spec, std::uint64_t size) {
    // Suffix form: with size 1000, "-200" gives 800..999, and "-5000" gives 0..999.
    if (!spec.empty() && spec.front() == '-') {  // "-N": the last N bytes
        spec.remove_prefix(1);
        auto count = take_number(spec);
        if (!count || !spec.empty()) return WholeFile{};
        // Asking for zero bytes, or any suffix of an empty file, cannot be satisfied.
        if (*count == 0 || size == 0) return Unsatisfiable{};
        return ByteRange{*count >= size ? 0 : size - *count, size - 1};
    }
    auto first = take_number(spec);
    // "N" without a dash, or anything not starting with a digit, is bad syntax, so the header is
    // ignored.
    if (!first || spec.empty() || spec.front() != '-') return WholeFile{};
    spec.remove_prefix(1);
    std::optional<std::uint64_t> last;
    if (!spec.empty()) {
        last = take_number(spec);
        if (!last || !spec.empty()) return WholeFile{};
        if (*last < *first) return WholeFile{};  // not a valid range: the header is ignored
    }
    // "500-" or "500-2000" on 1000 bytes gives 500..999: an open or too large end is clamped to
    // the last byte, while a start at or past the end, e.g. "1000-", is unsatisfiable.
    if (*first >= size) return Unsatisfiable{};
    return ByteRange{*first, last && *last < size ? *last : size - 1};
}

}  // namespace

bool same_token(std::string_view offered, std::string_view secret) {
    // A length mismatch already makes the result false, but the loop still runs over all of
    // secret's bytes.
    unsigned difference = offered.size() == secret.size() ? 0U : 1U;
    for (std::size_t i = 0; i < secret.size(); ++i) {
        const unsigned char mine = static_cast<unsigned char>(secret[i]);
        // Missing bytes of a shorter offer count as zero, so the loop's length is always secret's.
        const unsigned char theirs = i < offered.size() ? static_cast<unsigned char>(offered[i]) : 0U;
        difference |= static_cast<unsigned>(mine ^ theirs);
    }
    return difference == 0;
}

std::optional<TokenAndRest> split_token(std::string_view url_path) {
    // A lone "/" has no first segment. "/abc/def" gives token "abc" and rest "/def", and "/abc"
    // gives an empty rest.
    if (url_path.size() < 2 || url_path.front() != '/') return std::nullopt;
    const auto end = url_path.find('/', 1);
    if (end == std::string_view::npos) return TokenAndRest{url_path.substr(1), {}};
    return TokenAndRest{url_path.substr(1, end - 1), url_path.substr(end)};
}

std::variant<std::filesystem::path, PathFault> decode_file_path(std::string_view encoded) {
    if (encoded.size() < 2 || encoded.front() != '/') return PathFault::Malformed;
    std::string decoded;
    decoded.reserve(encoded.size());
    std::size_t start = 1;
    // The loop runs once more after a trailing "/", so "/a/" reaches an empty last segment and is
    // refused.
    while (start <= encoded.size()) {
        auto end = encoded.find('/', start);
        if (end == std::string_view::npos) end = encoded.size();
        auto segment = percent_decode(encoded.substr(start, end - start));
        // A segment that decodes to contain "/" would add a component the split never saw.
        if (!segment || segment->empty() || segment->find('/') != std::string::npos) return PathFault::Malformed;
        if (*segment == "." || *segment == "..") return PathFault::Traversal;
        decoded += '/';
        decoded += *segment;
        start = end + 1;
    }
    return std::filesystem::path(std::move(decoded));
}

RangeAnswer parse_range(std::optional<std::string_view> header, std::uint64_t size) {
    if (!header) return WholeFile{};
    std::string_view text = trim(*header);
    const auto equals = text.find('=');
    // The unit before "=" is matched without case, so "Bytes=0-9" counts. Any other unit leaves
    // the whole file.
    if (equals == std::string_view::npos || !equals_ignoring_case(text.substr(0, equals), "bytes")) return WholeFile{};
    text.remove_prefix(equals + 1);
    // A list may hold empty elements; more than one range is answered with the whole file.
    std::optional<std::string_view> only;
    while (true) {
        const auto comma = text.find(',');
        // With no comma, substr takes the rest of the text, so the last element is handled before
        // the loop ends.
        auto element = trim(text.substr(0, comma));
        if (!element.empty()) {
            // A second non-empty element means several ranges; empty ones, as in "bytes=,0-9,",
            // are skipped.
            if (only) return WholeFile{};
            only = element;
        }
        if (comma == std::string_view::npos) break;
        text.remove_prefix(comma + 1);
    }
    if (!only) return WholeFile{};
    return parse_one_range(*only, size);
}

std::optional<unsigned> parse_fit(std::optional<std::string_view> argument) {
    // At most five digits keeps value below 100000, so the sum cannot overflow before the range
    // check. Leading zeros are accepted, e.g. "00640" gives 640.
    if (!argument || argument->empty() || argument->size() > 5) return std::nullopt;
    unsigned value = 0;
    for (char c : *argument) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + static_cast<unsigned>(c - '0');
    }
    if (value == 0 || value > 65535) return std::nullopt;
    return value;
}

}  // namespace quorvane_lib::framework::assets
