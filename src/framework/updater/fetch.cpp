/*
 * Performs HTTP GETs with libcurl, either collecting a size-capped text body in memory or
 * streaming a size-capped body into an open file descriptor. Both paths go through prepare, which
 * builds a Request holding the easy handle, header list, error buffer and https flags, and
 * registers stay_on_https to run before every hop. Each path then installs its own write callback
 * and sink. TextSink caps the body in memory. FileSink refuses on status, size or free space
 * before the first write, and reports progress after each piece. After curl_easy_perform, the
 * sink's own verdict is checked before curl's result code, so a refusal is reported with the
 * callback's reason rather than curl's generic write error.
 */
#include "framework/updater/fetch.hpp"

#include <curl/curl.h>
#include <strings.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <optional>

namespace quorvane_lib::framework::updater {
namespace {

using Failure = tl::unexpected<std::string>;

struct CurlGlobal {
    // prepare holds one function-local static of this type, so this constructor runs once, on the
    // first request, and the language makes that initialization thread-safe.
    CurlGlobal() { curl_global_init(CURL_GLOBAL_DEFAULT); }
};

struct EasyDeleter {
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
struct ListDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using Easy = std::unique_ptr<CURL, EasyDeleter>;
using Headers = std::unique_ptr<curl_slist, ListDeleter>;

struct Request {
    Easy easy;
    Headers headers;
    // libcurl fills this with a message when a transfer fails; it starts zeroed so describe can
    // tell whether anything was written to it.
    char error[CURL_ERROR_SIZE] = {};
    bool on_https = false;   // some hop of this request was made over https
    bool left_https = false;  // a later hop was not
};

// Runs before each hop of a request, redirects included: once a request was on https it
// stays there, so a redirect cannot take the manifest or the package to plain http.
int stay_on_https(void* user, char*, char*, int, int) {
    auto* request = static_cast<Request*>(user);
    char* scheme = nullptr;
    curl_easy_getinfo(request->easy.get(), CURLINFO_SCHEME, &scheme);
    // A null scheme counts as not https, so a hop with no known scheme after an https hop is
    // aborted too.
    const bool https = scheme != nullptr && strcasecmp(scheme, "https") == 0;
    if (https) {
        request->on_https = true;
    } else if (request->on_https) {
        request->left_https = true;
        // The flag lets describe report this refusal instead of curl's generic abort message.
        return CURL_PREREQFUNC_ABORT;
    }
    return CURL_PREREQFUNC_OK;
}

tl::expected<std::unique_ptr<Request>, std::string> prepare(const std::string& url, std::string_view accept,
                                                           const FetchOptions& options) {
    static CurlGlobal global;
    // Heap-allocated so the address registered as PREREQDATA stays fixed when the pointer is moved
    // into the returned expected and on to the caller.
    auto request = std::make_unique<Request>();
    request->easy.reset(curl_easy_init());
    if (!request->easy) return Failure("the HTTP client could not start");
    CURL* easy = request->easy.get();
    // CURLOPT_HTTPHEADER keeps only the pointer, so the Request owns the list for as long as the
    // transfer runs.
    request->headers.reset(curl_slist_append(nullptr, ("Accept: " + std::string(accept)).c_str()));
    curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, request->headers.get());
    curl_easy_setopt(easy, CURLOPT_USERAGENT, options.user_agent.c_str());
    // One limit for the whole transfer, from connecting to the last byte; the default 20 000 ms is
    // passed as 20000L.
    curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, static_cast<long>(options.limit.count()));
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(easy, CURLOPT_MAXREDIRS, 10L);
    // Only http and https are allowed, both for the first URL and for redirect targets;
    // stay_on_https adds the rule that an https request never drops back to http.
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    // No signals are used for timeouts, so the transfer can run on a thread other than the main
    // one.
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, request->error);
    curl_easy_setopt(easy, CURLOPT_PREREQFUNCTION, stay_on_https);
    curl_easy_setopt(easy, CURLOPT_PREREQDATA, request.get());
    // Left unset when empty, so libcurl uses its default certificate store.
    if (!options.ca_file.empty()) curl_easy_setopt(easy, CURLOPT_CAINFO, options.ca_file.c_str());
    return request;
}

std::string describe(const Request& request, CURLcode code) {
    // Checked first, because the abort from stay_on_https would otherwise be reported with curl's
    // generic message.
    if (request.left_https) return "a redirect from https to plain http was refused";
    return request.error[0] != '\0' ? std::string(request.error) : std::string(curl_easy_strerror(code));
}

long status_of(CURL* easy) {
    long status = 0;
    // Stays 0 when no response was received.
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
    return status;
}

struct TextSink {
    std::string body;
    std::size_t max_bytes;
    bool too_long = false;
};

std::size_t write_text(char* data, std::size_t size, std::size_t count, void* user) {
    auto* sink = static_cast<TextSink*>(user);
    const std::size_t length = size * count;
    // Returning fewer bytes than offered makes libcurl stop with a write error. For example, with
    // max 1000 and 900 held, a 200-byte piece fails even though 100 bytes would still fit.
    // too_long lets get_text report the size limit instead.
    if (sink->body.size() + length > sink->max_bytes) {
        sink->too_long = true;
        return 0;
    }
    sink->body.append(data, length);
    return length;
}

struct FileSink {
    CURL* easy;
    int fd;
    const Progress* progress;
    std::uint64_t max_bytes;
    std::uint64_t written = 0;
    std::string refusal;
    int write_errno = 0;
};

std::optional<std::uint64_t> content_length(CURL* easy) {
    curl_off_t total = -1;
    // libcurl reports -1 when the server sent no Content-Length, which becomes nullopt.
    curl_easy_getinfo(easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &total);
    if (total < 0) return std::nullopt;
    return static_cast<std::uint64_t>(total);
}

// Decided once the answer's head has arrived and before its first byte is written.
std::string refuse_before_writing(const FileSink& sink) {
    const long status = status_of(sink.easy);
    if (status < 200 || status > 299) return "the server answered " + std::to_string(status);
    const auto total = content_length(sink.easy);
    // Without a declared length nothing more is checked here; write_file enforces max_bytes as
    // bytes arrive.
    if (!total) return {};
    if (*total > sink.max_bytes) {
        return "the package is " + std::to_string(*total) + " bytes, more than the " + std::to_string(sink.max_bytes) +
               " allowed";
    }
    struct statvfs space {};
    // If fstatvfs fails, the space check is skipped rather than refusing the download.
    if (fstatvfs(sink.fd, &space) == 0) {
        // Blocks available to unprivileged users times the fragment size; for example, 1000 blocks
        // of 4096 bytes gives 4 096 000 free bytes.
        const auto free = static_cast<std::uint64_t>(space.f_bavail) * space.f_frsize;
        if (*total > free) {
            return "not enough free space for the package: it needs " + std::to_string(*total) + " bytes, " +
                   std::to_string(free) + " are free";
        }
    }
    return {};
}

std::size_t write_file(char* data, std::size_t size, std::size_t count, void* user) {
    auto* sink = static_cast<FileSink*>(user);
    const std::size_t length = size * count;
    // written is 0 only before the first piece is stored, so these checks run once per download.
    if (sink->written == 0) sink->refusal = refuse_before_writing(*sink);
    // Without a Content-Length the size is only known as it arrives.
    if (sink->refusal.empty() && sink->written + length > sink->max_bytes) {
        sink->refusal = "the package is more than the " + std::to_string(sink->max_bytes) + " bytes allowed";
    }
    if (!sink->refusal.empty()) return 0;
    std::size_t done = 0;
    // Loops because write may store fewer bytes than asked. EINTR is retried, and any other error
    // is recorded for download to report.
    while (done < length) {
        ssize_t put = ::write(sink->fd, data + done, length - done);
        if (put < 0 && errno == EINTR) continue;
        if (put < 0) {
            sink->write_errno = errno;
            return 0;
        }
        done += static_cast<std::size_t>(put);
    }
    sink->written += length;
    // The caller's Progress may be empty, hence the check; the total is read again each time and
    // is nullopt throughout when no length was sent.
    if (*sink->progress) (*sink->progress)(sink->written, content_length(sink->easy));
    return length;
}

}  // namespace

tl::expected<TextResponse, std::string> get_text(const std::string& url, std::string_view accept,
                                                 const FetchOptions& options, std::size_t max_bytes) {
    auto request = prepare(url, accept, options);
    if (!request) return Failure(request.error());
    CURL* easy = (*request)->easy.get();
    // body starts empty and max_bytes fills the second field.
    TextSink sink{{}, max_bytes};
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, write_text);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &sink);
    // Its result is checked after too_long, since a size refusal also makes perform fail.
    CURLcode code = curl_easy_perform(easy);
    if (sink.too_long) return Failure("the answer is larger than " + std::to_string(max_bytes) + " bytes");
    if (code != CURLE_OK) return Failure(describe(**request, code));
    return TextResponse{status_of(easy), std::move(sink.body)};
}

tl::expected<void, std::string> download(const std::string& url, std::string_view accept, const FetchOptions& options,
                                         int fd, const Progress& progress, std::uint64_t max_bytes) {
    auto request = prepare(url, accept, options);
    if (!request) return Failure(request.error());
    CURL* easy = (*request)->easy.get();
    // written starts at 0, which is what triggers the pre-write checks on the first piece.
    FileSink sink{easy, fd, &progress, max_bytes, 0, {}, 0};
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, write_file);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &sink);
    CURLcode code = curl_easy_perform(easy);
    // The sink's refusal comes first, then a failed write, then curl's code, because either of the
    // first two also makes perform fail with a generic write error.
    if (!sink.refusal.empty()) return Failure(sink.refusal);
    if (sink.write_errno != 0) return Failure(std::string("writing the package failed: ") + std::strerror(sink.write_errno));
    if (code != CURLE_OK) return Failure(describe(**request, code));
    // An answer with no body never reaches the write callback.
    long status = status_of(easy);
    // For example, a 404 with an empty body is caught only here.
    if (status < 200 || status > 299) return Failure("the server answered " + std::to_string(status));
    return {};
}

}  // namespace quorvane_lib::framework::updater
