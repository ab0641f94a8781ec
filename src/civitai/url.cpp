/*
 * Wraps a libcurl URL handle. parse fills the handle once and keeps it in a shared_ptr whose
 * deleter calls curl_url_cleanup. Each accessor reads one part back through part, and scheme and
 * host are lower-cased.
 */
#include "civitai/url.hpp"

#include <curl/curl.h>

#include "text/ascii.hpp"

namespace quorvane_lib::civitai {

namespace {

CURLU* of(const std::shared_ptr<void>& handle) { return static_cast<CURLU*>(handle.get()); }

std::string part(CURLU* url, CURLUPart which) {
    char* value = nullptr;
    // A part libcurl cannot give, whether from an error or a null value, reads as an empty string;
    // text it did give is copied and then released with curl_free.
    if (curl_url_get(url, which, &value, 0) != CURLUE_OK || value == nullptr) return {};
    std::string text(value);
    curl_free(value);
    return text;
}

}  // namespace

std::optional<Url> Url::parse(std::string_view text) {
    std::shared_ptr<void> handle(curl_url(), [](void* h) { curl_url_cleanup(static_cast<CURLU*>(h)); });
    if (!handle) return std::nullopt;
    // Any scheme is read, so that a refusal can name the scheme rather than the syntax.
    const std::string copy(text);
    // Text holding a NUL byte is refused, because c_str() would cut it short and curl would parse
    // only the front.
    if (copy.find('\0') != std::string::npos) return std::nullopt;
    if (curl_url_set(of(handle), CURLUPART_URL, copy.c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK) {
        return std::nullopt;
    }
    Url url(std::move(handle));
    if (url.host().empty()) return std::nullopt;
    return url;
}

std::string Url::scheme() const { return text::ascii_lower(part(of(handle_), CURLUPART_SCHEME)); }

std::string Url::host() const { return text::ascii_lower(part(of(handle_), CURLUPART_HOST)); }

std::string Url::path() const {
    std::string path = part(of(handle_), CURLUPART_PATH);
    return path.empty() ? "/" : path;
}

std::string Url::text() const { return part(of(handle_), CURLUPART_URL); }

}  // namespace quorvane_lib::civitai
