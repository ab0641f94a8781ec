/*
 * Checks SipHash13 against fixed 64-bit digests, both in one call through of() and fed piece by
 * piece through update() and finish(). The message lengths 1, 3, 7, 8 and 9 straddle the 8-byte
 * word boundary. The longer messages cover many whole words, and the last one ends with a 3-byte
 * tail.
 */
#include "maintenance/siphash13.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

using quorvane_lib::maintenance::SipHash13;

std::span<const std::byte> bytes_of(const std::string& text) { return std::as_bytes(std::span(text)); }

std::string counting(std::size_t size, std::size_t period) {
    std::string out(size, '\0');
    // Bytes 0, 1, ... period - 1, repeated.
    for (std::size_t i = 0; i < size; ++i) out[i] = static_cast<char>(i % period);
    return out;
}

// The references are CPython 3.11's hash of bytes objects with PYTHONHASHSEED=0, which is
// SipHash-1-3 under the all-zero key (as an unsigned 64-bit value).
struct Vector {
    std::string message;
    std::uint64_t digest;
};

std::vector<Vector> vectors() {
    return {
        {"a", 0x407448d2b89b1813},
        {"abc", 0xc03bc3a0042630f2},
        {"abcdefg", 0x6db12aae9070f506},
        {"abcdefgh", 0x3f7b849c0b8e35ea},
        {"abcdefghi", 0xf89b34a3d11eb6e5},
        {"The quick brown fox jumps over the lazy dog", 0x8df676d3d00c451e},
        {counting(256, 256), 0x31ae646afba70308},
        {counting(256 * 40, 256) + "xyz", 0xfd3b7bdab2a63bd5},
    };
}

TEST(SipHash13, MatchesTheReference) {
    for (const auto& v : vectors()) EXPECT_EQ(SipHash13::of(bytes_of(v.message)), v.digest) << v.message.size();
}

TEST(SipHash13, PiecesOfAnySizeGiveTheSameDigest) {
    for (const auto& v : vectors()) {
        // The piece sizes are smaller than, equal to and larger than 8, and not multiples of it,
        // so a word is often split across calls. 4099 covers most messages in one piece. The empty
        // update at the end must leave the digest unchanged.
        for (const std::size_t piece : {1u, 3u, 7u, 8u, 9u, 13u, 64u, 4099u}) {
            SipHash13 hash;
            for (std::size_t at = 0; at < v.message.size(); at += piece) {
                hash.update(bytes_of(v.message).subspan(at, std::min(piece, v.message.size() - at)));
            }
            hash.update({});
            EXPECT_EQ(hash.finish(), v.digest) << v.message.size() << " in pieces of " << piece;
        }
    }
}

}  // namespace
