#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include <tl/expected.hpp>

namespace quorvane_lib::framework::updater::minisign {

using KeyId = std::array<std::uint8_t, 8>;

struct PublicKey {
    KeyId key_id{};
    std::array<std::uint8_t, 32> key{};
};

struct Signature {
    bool prehashed = false;  // "ED": the signature covers the BLAKE2b-512 hash of the file
    KeyId key_id{};
    std::array<std::uint8_t, 64> signature{};
    std::string trusted_comment;  // without the "trusted comment: " prefix
    std::array<std::uint8_t, 64> global_signature{};
};

// The key file's text ("untrusted comment: …" then the base64 key line), or the base64
// of that whole text as build settings carry it.
tl::expected<PublicKey, std::string> parse_public_key(std::string_view text);

// The four-line signature file, or the base64 of that whole text as release manifests
// carry it.
tl::expected<Signature, std::string> parse_signature(std::string_view text);

// Checks the signature over the file open at `fd` (read from its start) and the global
// signature over the trusted comment. Answers the trusted comment once both hold.
tl::expected<std::string, std::string> verify_file(const PublicKey& key, const Signature& signature, int fd);

// The version a trusted comment names, from its "version:<v>" token (tokens are
// separated by spaces or tabs), or empty when it names none.
std::string signed_version(std::string_view trusted_comment);

}  // namespace quorvane_lib::framework::updater::minisign
