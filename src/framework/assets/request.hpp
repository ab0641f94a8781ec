#pragma once

// The parts of an asset request that come from outside: the URL path with its token and
// the Range header. Pure functions, so the tests and the fuzz target reach them directly.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace quorvane_lib::framework::assets {

// Compares two texts in time that depends only on `secret`'s length, never on where they
// first differ.
bool same_token(std::string_view offered, std::string_view secret);

// The URL path "/<token>/<encoded file path>" split at the token. None when the path does
// not start with "/" followed by a first segment.
struct TokenAndRest {
    std::string_view token;
    std::string_view rest;  // from the "/" after the token; empty when there is none
};
std::optional<TokenAndRest> split_token(std::string_view url_path);

// Why an encoded file path names no file.
enum class PathFault {
    Malformed,  // no leading "/", a bad escape, a NUL byte
    Traversal,  // an empty, "." or ".." segment, or an escaped "/" inside a segment
};

// Decodes the percent-encoded path after the token into an absolute file path. Each
// segment is decoded on its own; what comes back is absolute and lexically normal (no
// empty, "." or ".." component), the form the scope then resolves and judges.
std::variant<std::filesystem::path, PathFault> decode_file_path(std::string_view encoded);

// The answer to a Range header for a file of `size` bytes.
struct WholeFile {};  // no header, or one we ignore (another unit, bad syntax, several ranges)
struct ByteRange {
    std::uint64_t first;
    std::uint64_t last;  // inclusive; first <= last < size
    std::uint64_t length() const { return last - first + 1; }
};
struct Unsatisfiable {};  // a well-formed single range that lies past the end
using RangeAnswer = std::variant<WholeFile, ByteRange, Unsatisfiable>;

RangeAnswer parse_range(std::optional<std::string_view> header, std::uint64_t size);

// The "fit" query argument: a longer side in pixels, 1 to 65535 in plain digits. Anything else
// asks for nothing, and the original is served.
std::optional<unsigned> parse_fit(std::optional<std::string_view> argument);

}  // namespace quorvane_lib::framework::assets
