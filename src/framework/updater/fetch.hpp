#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <tl/expected.hpp>

namespace quorvane_lib::framework::updater {

struct FetchOptions {
    std::string user_agent;
    // Counted from the start of the connection to the last byte of the answer.
    std::chrono::milliseconds limit{20'000};
    std::string ca_file;  // empty: the system's certificates
};

struct TextResponse {
    long status = 0;
    std::string body;
};

// GET with the given Accept header; the body is read whatever the status (up to
// `max_bytes`, beyond which the request fails). Redirects are followed over http(s) only, and
// never from https back to plain http (for `download` too).
tl::expected<TextResponse, std::string> get_text(const std::string& url, std::string_view accept,
                                                 const FetchOptions& options, std::size_t max_bytes);

// Called after each received piece: bytes so far, and the Content-Length when the server sent one.
using Progress = std::function<void(std::uint64_t downloaded, std::optional<std::uint64_t> total)>;

// GET into the file open at `fd` (written from its current offset). A status outside
// 200–299, a Content-Length beyond `max_bytes` or beyond the free space of the file system
// holding `fd` fails before any byte is written; a body that grows beyond `max_bytes` fails
// when it does.
tl::expected<void, std::string> download(const std::string& url, std::string_view accept, const FetchOptions& options,
                                         int fd, const Progress& progress, std::uint64_t max_bytes);

}  // namespace quorvane_lib::framework::updater
