#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace quorvane_lib::civitai {

// A parsed absolute URL. The same handle that was checked is the one the client fetches,
// so no second parse can read the text differently from the check.
class Url {
public:
    // None when `text` is not an absolute URL with a host.
    static std::optional<Url> parse(std::string_view text);

    // "https": the scheme in lower case.
    std::string scheme() const;
    // The host as written, ASCII letters lower-cased (a trailing dot stays: it names
    // another host as far as a comparison goes).
    std::string host() const;
    // The path in its encoded form ("/" at least).
    std::string path() const;
    // The whole URL as text.
    std::string text() const;

    // The handle for libcurl (a CURLU*); valid as long as this object.
    void* handle() const { return handle_.get(); }

private:
    explicit Url(std::shared_ptr<void> handle) : handle_(std::move(handle)) {}

    std::shared_ptr<void> handle_;  // never changed after parsing, so copies may share it
};

}  // namespace quorvane_lib::civitai
