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
// `max_bytes`, beyond which the request fails). Redirects are followed over http(s) only.
tl::expected<TextResponse, std::string> get_text(const std::string& url, std::string_view accept,
                                                 const FetchOptions& options, std::size_t max_bytes);

// Called after each received piece: bytes so far, and the Content-Length when the server sent one.
using Progress = std::function<void(std::uint64_t downloaded, std::optional<std::uint64_t> total)>;

// GET into the file open at `fd` (written from its current offset). A status outside
// 200–299 fails before any byte is written.
tl::expected<void, std::string> download(const std::string& url, std::string_view accept, const FetchOptions& options,
                                         int fd, const Progress& progress);

}  // namespace quorvane_lib::framework::updater
