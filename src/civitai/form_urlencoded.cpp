/*
 * Percent-encodes text one byte at a time for form bodies; the pair overload encodes each key and
 * value and joins them into one body.
 */
#include "civitai/form_urlencoded.hpp"

namespace quorvane_lib::civitai {

namespace {

// Bytes of 0x80 and above fail every range test here, so each byte of a multi-byte UTF-8 character
// is escaped on its own.
bool kept(unsigned char byte) {
    return (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') || (byte >= '0' && byte <= '9') ||
           byte == '*' || byte == '-' || byte == '.' || byte == '_';
}

}  // namespace

std::string form_urlencode(std::string_view text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (kept(byte)) {
            out += c;
        } else if (byte == ' ') {
            out += '+';
        } else {
            out += '%';
            // The high nibble comes first, then the low one: a byte 0xC3 gives "%C3" and a tab
            // (0x09) gives "%09".
            out += kHex[byte >> 4];
            out += kHex[byte & 0x0F];
        }
    }
    return out;
}

std::string form_urlencode(const std::vector<std::pair<std::string, std::string>>& pairs) {
    std::string out;
    for (const auto& [key, value] : pairs) {
        // An empty vector yields an empty string, and '&' only ever goes between pairs.
        if (!out.empty()) out += '&';
        out += form_urlencode(key);
        out += '=';
        out += form_urlencode(value);
    }
    return out;
}

}  // namespace quorvane_lib::civitai
