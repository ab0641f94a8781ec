/*
 * UTF-8 checking, lossy conversion and white-space trimming over raw bytes. All three walk the
 * input with sequence_length, which accepts only well-formed sequences and otherwise reports how
 * many bytes the ill-formed part covers. Trimming also decodes each candidate character and tests
 * it against the White_Space set, working from the front and then from the back.
 */
#include "text/utf8.hpp"

#include <cstddef>

namespace quorvane_lib::text::utf8 {

namespace {

// Length of the well-formed sequence starting at bytes[at], or, when it is ill-formed,
// 0 with `consumed` set to the length of its maximal ill-formed prefix (at least 1).
std::size_t sequence_length(std::string_view bytes, std::size_t at, std::size_t& consumed) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
    const unsigned char lead = byte(at);
    consumed = 1;
    // Any byte below 0x80 is a whole ASCII character.
    if (lead < 0x80) return 1;
    std::size_t length = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    // Leads C0 and C1 could only start overlong two-byte forms, and F5 to FF start no sequence, so
    // they fall to the else branch: ill-formed, consumed 1.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) low = 0xA0;   // overlong
        if (lead == 0xED) high = 0x9F;  // surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;   // overlong
        if (lead == 0xF4) high = 0x8F;  // above U+10FFFF
    } else {
        return 0;
    }
    // Only the second byte has a narrowed range; for example E0 80 gives 0 with consumed 1 since
    // 80 is below A0, while E2 82 at the end of input gives 0 with consumed 2.
    for (std::size_t i = 1; i < length; ++i) {
        if (at + i >= bytes.size()) return 0;
        const unsigned char next = byte(at + i);
        const unsigned char lo = i == 1 ? low : 0x80;
        const unsigned char hi = i == 1 ? high : 0xBF;
        if (next < lo || next > hi) return 0;
        consumed = i + 1;
    }
    return length;
}

bool is_white_space(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

// The character of a well-formed sequence.
char32_t decode(std::string_view sequence) {
    // Masks off the lead's length bits; for example C2 A0 gives (0x02 << 6) | 0x20 = U+00A0.
    const auto byte = [&](std::size_t i) { return static_cast<char32_t>(static_cast<unsigned char>(sequence[i])); };
    switch (sequence.size()) {
        case 1: return byte(0);
        case 2: return ((byte(0) & 0x1F) << 6) | (byte(1) & 0x3F);
        case 3: return ((byte(0) & 0x0F) << 12) | ((byte(1) & 0x3F) << 6) | (byte(2) & 0x3F);
        default: return ((byte(0) & 0x07) << 18) | ((byte(1) & 0x3F) << 12) | ((byte(2) & 0x3F) << 6) | (byte(3) & 0x3F);
    }
}

// Length of the white-space character that starts at `at`, or 0.
std::size_t white_space_at(std::string_view bytes, std::size_t at) {
    std::size_t consumed = 0;
    const std::size_t length = sequence_length(bytes, at, consumed);
    // An ill-formed sequence never counts as white space, so trimming stops at it.
    if (length == 0 || !is_white_space(decode(bytes.substr(at, length)))) return 0;
    return length;
}

}  // namespace

std::string_view trim_white_space(std::string_view bytes) {
    std::size_t begin = 0;
    while (begin < bytes.size()) {
        const std::size_t length = white_space_at(bytes, begin);
        if (length == 0) break;
        begin += length;
    }
    bytes.remove_prefix(begin);
    // From the end: a character starts at the last byte that is not a continuation byte.
    while (!bytes.empty()) {
        // At most three continuation bytes are stepped over, so start reaches at most the lead of
        // a four-byte sequence.
        std::size_t start = bytes.size() - 1;
        while (start > 0 && bytes.size() - start < 4 && (static_cast<unsigned char>(bytes[start]) & 0xC0) == 0x80) --start;
        const std::size_t length = white_space_at(bytes, start);
        // If the sequence at start does not end exactly at the end of the bytes, the tail is
        // ill-formed and trimming stops.
        if (length == 0 || start + length != bytes.size()) break;
        bytes.remove_suffix(length);
    }
    return bytes;
}

bool is_valid(std::string_view bytes) {
    std::size_t at = 0;
    while (at < bytes.size()) {
        std::size_t consumed = 0;
        const std::size_t length = sequence_length(bytes, at, consumed);
        // The first ill-formed sequence decides; no further bytes are examined.
        if (length == 0) return false;
        at += length;
    }
    return true;
}

std::string lossy(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    std::size_t at = 0;
    while (at < bytes.size()) {
        std::size_t consumed = 0;
        const std::size_t length = sequence_length(bytes, at, consumed);
        // consumed spans the maximal ill-formed prefix, so a truncated three-byte sequence such as
        // E2 82 becomes one replacement character, not two.
        if (length == 0) {
            out += "\xEF\xBF\xBD";
            at += consumed;
        } else {
            out.append(bytes.substr(at, length));
            at += length;
        }
    }
    return out;
}

}  // namespace quorvane_lib::text::utf8
