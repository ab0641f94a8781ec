#pragma once
// The page's three built files, compiled into the library compressed with Brotli and served
// decompressed at the page's own origin.

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "error/result.hpp"

namespace quorvane_lib::app::embedded_frontend {

struct Asset {
    std::string_view path;          // "/index.html" or "/assets/<name>"
    std::string_view content_type;  // with charset
    std::span<const unsigned char> brotli;
};

/// The three embedded files ("/index.html", one script, one style sheet), ordered by path.
std::span<const Asset> assets();

/// The embedded file for a request path, or none. "/" names "/index.html".
const Asset* find(std::string_view path);

struct Served {
    std::string content_type;
    std::string body;
};

/// The decompressed file for a request path; none for any other path.
std::optional<Served> serve(std::string_view path);

/// Decompresses a Brotli stream; fails with Internal on corrupt or truncated input.
Result<std::string> decompress(std::span<const unsigned char> packed);

}  // namespace quorvane_lib::app::embedded_frontend
