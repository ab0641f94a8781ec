#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <tl/expected.hpp>

#include "civitai/url.hpp"
#include "error/result.hpp"

namespace quorvane_lib::civitai {

// Where the client goes and how long it waits. The program runs with
// production_options(); tests point the addresses at a loopback server and scale the limits.
struct ClientOptions {
    std::string images_endpoint;             // https URL of the images list, without a query
    std::array<std::string, 2> image_hosts;  // the only hosts favourites are downloaded from
    std::chrono::milliseconds connect_timeout{10'000};  // connection and TLS handshake
    std::chrono::milliseconds idle_timeout{30'000};     // longest wait for the next received byte
    std::chrono::milliseconds images_timeout{20'000};   // the whole images request
    std::uint64_t download_limit = 1'073'741'824;       // bytes of one favourite
    // Bytes of one images answer: a page of 60 items is well under 1 MiB, so anything near
    // this is not a page, and reading it whole would only cost memory.
    std::uint64_t images_answer_limit = 16 * 1024 * 1024;
    std::optional<std::string> ca_file;                 // none: the system's trust store
    // libcurl's "host:port:address" entries, resolving names without asking DNS.
    std::vector<std::string> resolve;
    bool system_proxy = true;  // honour the proxy variables of the environment
    // Transfers that run at once, per lane; more wait their turn in their own lane. Downloads
    // may run for as long as data flows, so they get a few slots of their own and never take
    // the ones the board's page requests need.
    std::size_t max_downloads = 4;
    std::size_t max_page_requests = 32;
};

ClientOptions production_options();

// Why a request ended without a complete response.
struct NetworkFailure {
    enum class Kind { TimedOut, ConnectFailed, Other };
    Kind kind = Kind::Other;
    std::string text;  // libcurl's own description
};

// The status line and the headers the program reads.
struct ResponseHead {
    std::uint16_t status = 0;
    // The first Content-Type header, when it holds only visible ASCII and tabs.
    std::optional<std::string> content_type;
    // Where a redirect points, resolved against the request's URL.
    std::optional<std::string> location;
};

// Receives a response as it arrives, on the network pool's thread. head() comes once,
// before the first piece of the body (or at the end of an empty one). Returning false
// from either ends the transfer at once; that is the receiver's decision, not a failure:
// the request then answers with the head as far as it got.
class ResponseReceiver {
public:
    virtual bool head(const ResponseHead& head) = 0;
    virtual bool piece(std::string_view bytes) = 0;

protected:
    ~ResponseReceiver() = default;
};

// Which slots a request takes: pages of the feed and favourite downloads never queue
// behind each other.
enum class Lane { Pages, Downloads };

struct Request {
    Url url;
    std::vector<std::string> headers;  // "Name: value"
    // A limit on the whole request, counted from the call, time spent waiting for a free
    // slot included; none for downloads, which may take as long as data flows.
    std::optional<std::chrono::milliseconds> total_timeout;
    Lane lane = Lane::Pages;
};

// The one HTTP client of the Civitai section: HTTPS only, User-Agent "Quorvane/<version>",
// one shared connection and TLS-session cache, and a bounded pool of network threads of its
// own in two lanes, so that long downloads never hold the threads other commands need, nor
// the slots of the feed's page requests. Copies share
// everything; nothing changes after creation. Redirects are never followed here: the
// caller decides about each hop.
class CivitaiClient {
public:
    // Internal with err_http_client when libcurl cannot be set up or the version does
    // not make a valid header value.
    static Result<CivitaiClient> create(std::string_view version, ClientOptions options = production_options());

    const ClientOptions& options() const;
    const std::string& user_agent() const;

    // Sends one GET and feeds the response to `receiver`; waits for the end on the
    // request's lane (a task worker is replaced meanwhile). A request with a total time-out
    // that is still waiting for a slot when it runs out is given up (TimedOut) without
    // being sent, and `receiver` is never called.
    tl::expected<ResponseHead, NetworkFailure> get(const Request& request, ResponseReceiver& receiver) const;

    struct Shared;

private:
    explicit CivitaiClient(std::shared_ptr<Shared> shared) : shared_(std::move(shared)) {}

    std::shared_ptr<Shared> shared_;
};

}  // namespace quorvane_lib::civitai
