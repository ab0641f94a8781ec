/*
 * Reads minisign public keys and signatures and checks a package file against them with libsodium.
 * Either file may arrive as its own text or as base64 of that text: file_text turns both into the
 * text and lines_of splits it. The second line decodes to a two-byte algorithm tag, an eight-byte
 * key id and the key or signature. verify_file matches key ids, then checks the Ed25519 signature
 * over the whole file or its BLAKE2b hash, then the global signature over signature plus trusted
 * comment. signed_version reads a version token from the comment that verify_file returns.
 */
#include "framework/updater/minisign.hpp"

#include <sodium.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <vector>

namespace quorvane_lib::framework::updater::minisign {
namespace {

using Failure = tl::unexpected<std::string>;

constexpr std::string_view kUntrusted = "untrusted comment:";
constexpr std::string_view kTrusted = "trusted comment: ";

bool init_sodium() {
    // The function-local static runs sodium_init once, thread-safely, and every later call returns
    // whether that one run succeeded.
    static const bool ready = sodium_init() >= 0;
    return ready;
}

std::optional<std::vector<std::uint8_t>> decode_base64(std::string_view text) {
    if (!init_sodium()) return std::nullopt;
    // An upper bound of 3 bytes per 4 characters plus 3 spare, e.g. 56 characters give room for 45
    // bytes.
    std::vector<std::uint8_t> out(text.size() / 4 * 3 + 3);
    std::size_t length = 0;
    const char* end = nullptr;
    // A null ignore set means no whitespace is skipped, and requiring end to reach the end of the
    // text refuses input the decoder stopped short of.
    if (sodium_base642bin(out.data(), out.size(), text.data(), text.size(), nullptr, &length, &end,
                          sodium_base64_VARIANT_ORIGINAL) != 0 ||
        end != text.data() + text.size()) {
        return std::nullopt;
    }
    out.resize(length);
    return out;
}

// Splits on "\n", dropping one trailing "\r" per line and a final empty line.
std::vector<std::string_view> lines_of(std::string_view text) {
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        // Example: "a\r\nb\n" gives "a" then "b"; the remaining text is then empty, so the loop
        // ends without adding an empty final line.
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines.push_back(line);
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
    return lines;
}

// Accepts the file's own text, or base64 of it.
std::optional<std::string> file_text(std::string_view text) {
    // Text starting with the untrusted-comment prefix is used as is; anything else is trimmed of
    // trailing newlines, carriage returns and spaces, decoded as base64, and must then start with
    // that same prefix.
    if (text.substr(0, kUntrusted.size()) == kUntrusted) return std::string(text);
    std::string_view trimmed = text;
    while (!trimmed.empty() && (trimmed.back() == '\n' || trimmed.back() == '\r' || trimmed.back() == ' ')) {
        trimmed.remove_suffix(1);
    }
    auto decoded = decode_base64(trimmed);
    if (!decoded) return std::nullopt;
    std::string inner(decoded->begin(), decoded->end());
    if (inner.substr(0, kUntrusted.size()) != kUntrusted) return std::nullopt;
    return inner;
}

template <std::size_t N>
void copy_bytes(std::array<std::uint8_t, N>& to, const std::uint8_t* from) {
    std::memcpy(to.data(), from, N);
}

}  // namespace

tl::expected<PublicKey, std::string> parse_public_key(std::string_view text) {
    auto whole = file_text(text);
    if (!whole) return Failure("the public key is not a minisign key file");
    auto lines = lines_of(*whole);
    if (lines.size() < 2) return Failure("the public key file has no key line");
    // The second line holds 42 bytes: the two-byte tag, the key id at offset 2 and the 32-byte key
    // at offset 10.
    auto bytes = decode_base64(lines[1]);
    if (!bytes || bytes->size() != 42) return Failure("the public key line is not a 42-byte base64 key");
    if ((*bytes)[0] != 'E' || (*bytes)[1] != 'd') return Failure("the public key is not an Ed25519 key");
    PublicKey key;
    copy_bytes(key.key_id, bytes->data() + 2);
    copy_bytes(key.key, bytes->data() + 10);
    return key;
}

tl::expected<Signature, std::string> parse_signature(std::string_view text) {
    auto whole = file_text(text);
    if (!whole) return Failure("the signature is not a minisign signature file");
    auto lines = lines_of(*whole);
    // The lines in order are the untrusted comment, the signature, the trusted comment and the
    // global signature; anything after the fourth is ignored.
    if (lines.size() < 4) return Failure("the signature file is not four lines long");
    auto bytes = decode_base64(lines[1]);
    if (!bytes || bytes->size() != 74) return Failure("the signature line is not a 74-byte base64 signature");
    Signature signature;
    // The tag picks the mode: "Ed" signs the file itself, "ED" signs its hash.
    if ((*bytes)[0] == 'E' && (*bytes)[1] == 'd') {
        signature.prehashed = false;
    } else if ((*bytes)[0] == 'E' && (*bytes)[1] == 'D') {
        signature.prehashed = true;
    } else {
        return Failure("unknown signature algorithm");
    }
    copy_bytes(signature.key_id, bytes->data() + 2);
    copy_bytes(signature.signature, bytes->data() + 10);
    if (lines[2].substr(0, kTrusted.size()) != kTrusted) return Failure("the signature has no trusted comment");
    signature.trusted_comment = std::string(lines[2].substr(kTrusted.size()));
    auto global = decode_base64(lines[3]);
    if (!global || global->size() != 64) return Failure("the global signature is not 64 bytes of base64");
    copy_bytes(signature.global_signature, global->data());
    return signature;
}

tl::expected<std::string, std::string> verify_file(const PublicKey& key, const Signature& signature, int fd) {
    if (!init_sodium()) return Failure("the signature library could not start");
    // Comparing key ids first gives a distinct message when another key signed the package, before
    // any file data is read.
    if (key.key_id != signature.key_id) return Failure("the package was signed with another key");

    struct stat info {};
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) return Failure("the package is not a regular file");
    const auto size = static_cast<std::size_t>(info.st_size);

    bool good = false;
    if (signature.prehashed) {
        crypto_generichash_state state;
        // Unkeyed BLAKE2b with the maximum 64-byte output, fed in 64 KiB chunks; pread reads by
        // offset, retrying on EINTR and stopping when it returns 0, so the stat size is not used
        // on this path.
        crypto_generichash_init(&state, nullptr, 0, crypto_generichash_BYTES_MAX);
        std::vector<std::uint8_t> buffer(1 << 16);
        off_t offset = 0;
        while (true) {
            ssize_t got = pread(fd, buffer.data(), buffer.size(), offset);
            if (got < 0 && errno == EINTR) continue;
            if (got < 0) return Failure(std::string("reading the package failed: ") + std::strerror(errno));
            if (got == 0) break;
            crypto_generichash_update(&state, buffer.data(), static_cast<std::size_t>(got));
            offset += got;
        }
        std::array<std::uint8_t, crypto_generichash_BYTES_MAX> hash{};
        crypto_generichash_final(&state, hash.data(), hash.size());
        good = crypto_sign_verify_detached(signature.signature.data(), hash.data(), hash.size(), key.key.data()) == 0;
    } else {
        // The legacy form signs the whole file, so it has to be seen in one piece.
        const void* mapped = nullptr;
        // An empty file is never mapped; it is verified with a null pointer and size 0.
        if (size > 0) {
            mapped = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
            if (mapped == MAP_FAILED) return Failure(std::string("mapping the package failed: ") + std::strerror(errno));
        }
        good = crypto_sign_verify_detached(signature.signature.data(), static_cast<const unsigned char*>(mapped), size,
                                           key.key.data()) == 0;
        if (mapped != nullptr) munmap(const_cast<void*>(mapped), size);
    }
    if (!good) return Failure("the package's signature does not match");

    // The global signature covers the 64 signature bytes followed by the trusted comment text, so
    // the comment is tied to this signature and key.
    std::vector<std::uint8_t> global(signature.signature.begin(), signature.signature.end());
    global.insert(global.end(), signature.trusted_comment.begin(), signature.trusted_comment.end());
    if (crypto_sign_verify_detached(signature.global_signature.data(), global.data(), global.size(), key.key.data()) !=
        0) {
        return Failure("the signature's trusted comment does not match");
    }
    // The trusted comment is returned only after both checks have passed.
    return signature.trusted_comment;
}

std::string signed_version(std::string_view trusted_comment) {
    constexpr std::string_view kToken = "version:";
    std::size_t start = 0;
    // Example: "timestamp:1 version:1.2.3" splits at the space and returns "1.2.3" from the second
    // token; repeated separators yield empty tokens, which never match.
    while (start < trusted_comment.size()) {
        std::size_t end = trusted_comment.find_first_of(" \t", start);
        if (end == std::string_view::npos) end = trusted_comment.size();
        std::string_view token = trusted_comment.substr(start, end - start);
        if (token.substr(0, kToken.size()) == kToken) return std::string(token.substr(kToken.size()));
        start = end + 1;
    }
    return {};
}

}  // namespace quorvane_lib::framework::updater::minisign
