/*
 * Runs HTTPS GET requests to the image service through libcurl. create sets up libcurl once per
 * process, then builds a Shared state held by shared pointer: the options, the User-Agent, a curl
 * share with one mutex per data kind, and two runtimes that act as request lanes. get computes a
 * deadline, queues the transfer on the request's lane and waits for it. perform builds a fresh
 * easy handle for each transfer and streams headers and body into the caller's ResponseReceiver.
 * It keeps its own idle timer, and claim and give_up decide whether a queued transfer still runs
 * after its caller's deadline.
 */
#include "civitai/client.hpp"

#include <curl/curl.h>

#include <algorithm>
#include <exception>
#include <future>
#include <mutex>
#include <optional>

#include "framework/runtime.hpp"
#include "i18n/locale.hpp"
#include "i18n/messages.hpp"

namespace quorvane_lib::civitai {

namespace {

using Clock = std::chrono::steady_clock;

// A header value may hold visible ASCII, blanks and tabs, nothing else.
bool is_header_text(std::string_view text) {
    for (char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        // Space through tilde are the allowed bytes. Tab is the only control byte let through, so
        // CR and LF can never split a header.
        if (byte != '\t' && (byte < 32 || byte > 126)) return false;
    }
    return true;
}

AppError client_failure(std::string_view detail) {
    return AppError(AppErrorCode::Internal, i18n::current().err_http_client(detail));
}

// libcurl's own set-up must happen once, before any thread uses it.
bool global_init() {
    // A function-local static is initialised once and in a thread-safe way. A failed set-up is
    // remembered, so later calls fail without retrying.
    static const bool ready = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    return ready;
}

}  // namespace

ClientOptions production_options() {
    ClientOptions options;
    // Only the endpoint and the image hosts are set here. Every other option keeps its default
    // from ClientOptions.
    options.images_endpoint = "https://civitai.com/api/v1/images";
    options.image_hosts = {"image.civitai.com", "imagecache.civitai.com"};
    return options;
}

// The libcurl objects every transfer shares: the connection, TLS-session and DNS caches
// and the resolve overrides.
struct CurlShare {
    CURLSH* share = nullptr;
    curl_slist* resolve = nullptr;
    // One mutex per kind of shared data, indexed by the curl_lock_data value that libcurl passes
    // to the lock callbacks.
    std::mutex locks[CURL_LOCK_DATA_LAST];

    CurlShare() = default;
    CurlShare(const CurlShare&) = delete;
    CurlShare& operator=(const CurlShare&) = delete;
    ~CurlShare() {
        // The share is cleaned up only if it was made. curl_slist_free_all also accepts a null
        // list, so a partly built share can be destroyed.
        if (share != nullptr) curl_share_cleanup(share);
        curl_slist_free_all(resolve);
    }
};

struct CivitaiClient::Shared {
    ClientOptions options;
    std::string user_agent;
    CurlShare curl;
    // Declared last, so they are stopped (their threads gone) before the curl objects go.
    framework::Runtime pages;
    framework::Runtime downloads;

    // options is declared before pages and downloads, so it is already filled when lane_options
    // reads its caps here.
    Shared(ClientOptions o, std::string agent)
        : options(std::move(o)),
          user_agent(std::move(agent)),
          pages(lane_options(options.max_page_requests)),
          downloads(lane_options(options.max_downloads)) {}

    // Every lane other than Downloads uses the page runtime.
    framework::Runtime& lane(Lane which) { return which == Lane::Downloads ? downloads : pages; }

private:
    // A lane's threads only ever run transfers: one blocking thread each, up to the cap.
    static framework::Runtime::Options lane_options(std::size_t transfers) {
        // The max keeps one transfer possible when a cap of 0 is configured.
        return framework::Runtime::Options{.workers = 1, .max_blocking = std::max<std::size_t>(transfers, 1)};
    }
};

namespace {

void lock_share(CURL*, curl_lock_data data, curl_lock_access, void* user) {
    // The access mode is ignored, so every lock is exclusive, even for shared reads.
    static_cast<CurlShare*>(user)->locks[data].lock();
}
void unlock_share(CURL*, curl_lock_data data, void* user) { static_cast<CurlShare*>(user)->locks[data].unlock(); }

// The state of one transfer, reached from libcurl's callbacks.
struct Transfer {
    CURL* easy = nullptr;
    ResponseReceiver* receiver = nullptr;
    std::chrono::milliseconds idle_limit{};
    Clock::time_point last_activity = Clock::now();
    bool request_sent = false;
    bool head_given = false;
    bool stopped_by_receiver = false;
    bool idle_expired = false;

    ResponseHead read_head() const {
        ResponseHead head;
        long status = 0;
        curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
        // If no response arrived, libcurl leaves the status untouched, so it stays 0.
        head.status = static_cast<std::uint16_t>(status);
        curl_header* header = nullptr;
        // Index 0 with request -1 asks for the first Content-Type of the last request's headers. A
        // value with control bytes is left out of the head.
        if (curl_easy_header(easy, "Content-Type", 0, CURLH_HEADER, -1, &header) == CURLHE_OK && header != nullptr &&
            is_header_text(header->value)) {
            head.content_type = std::string(header->value);
        }
        char* location = nullptr;
        if (curl_easy_getinfo(easy, CURLINFO_REDIRECT_URL, &location) == CURLE_OK && location != nullptr) {
            // Redirects are not followed, so this is the target libcurl would have gone to, given
            // to the receiver to decide on.
            head.location = std::string(location);
        }
        return head;
    }

    bool give_head() {
        // Set before the receiver is called, so the head is given only once even if the receiver
        // stops the transfer.
        head_given = true;
        if (!receiver->head(read_head())) stopped_by_receiver = true;
        return !stopped_by_receiver;
    }
};

std::size_t on_header(char*, std::size_t size, std::size_t count, void* user) {
    static_cast<Transfer*>(user)->last_activity = Clock::now();
    // Headers count as activity for the idle timer, and taking every byte lets the transfer go on.
    return size * count;
}

std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
    auto& transfer = *static_cast<Transfer*>(user);
    transfer.last_activity = Clock::now();
    // The head is delivered with the first body piece, when all headers have arrived. Returning
    // less than the piece's size makes libcurl abort the transfer.
    if (!transfer.head_given && !transfer.give_head()) return 0;
    if (!transfer.receiver->piece(std::string_view(data, size * count))) {
        transfer.stopped_by_receiver = true;
        return 0;
    }
    return size * count;
}

// libcurl's low-speed limit is an average over a window, so a body that arrives in
// bursts could be cut off, or one that stops could run on. The idle time is measured
// here instead, from the moment the request went out, and reset by every received byte.
int on_progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    auto& transfer = *static_cast<Transfer*>(user);
    const auto now = Clock::now();
    // The idle clock only starts once the request has gone out. Until then, slow DNS, connect or
    // TLS work is governed by the connect timeout.
    if (!transfer.request_sent) {
        curl_off_t pretransfer = 0;
        curl_easy_getinfo(transfer.easy, CURLINFO_PRETRANSFER_TIME_T, &pretransfer);
        if (pretransfer <= 0) return 0;  // still connecting: the connection limit applies
        transfer.request_sent = true;
        transfer.last_activity = now;
        return 0;
    }
    // With an idle limit of 10 s and the last byte 11 s ago, the transfer is flagged and returning
    // non-zero makes libcurl abort it.
    if (now - transfer.last_activity > transfer.idle_limit) {
        transfer.idle_expired = true;
        return 1;
    }
    return 0;
}

NetworkFailure failure_of(CURLcode code, const char* detail) {
    NetworkFailure failure;
    // The error buffer's text is more specific than libcurl's generic text for the code, so it is
    // used when libcurl filled it.
    failure.text = detail != nullptr && detail[0] != '\0' ? std::string(detail) : std::string(curl_easy_strerror(code));
    switch (code) {
        // This covers libcurl's connect timeout and its total timeout alike.
        case CURLE_OPERATION_TIMEDOUT: failure.kind = NetworkFailure::Kind::TimedOut; break;
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_RESOLVE_PROXY:
        case CURLE_COULDNT_CONNECT:
        case CURLE_SSL_CONNECT_ERROR:
        // Failures to resolve, to connect and to complete TLS setup or verification are all shown
        // to the user as a failure to connect.
        case CURLE_PEER_FAILED_VERIFICATION: failure.kind = NetworkFailure::Kind::ConnectFailed; break;
        default: failure.kind = NetworkFailure::Kind::Other; break;
    }
    return failure;
}

NetworkFailure out_of_time() { return NetworkFailure{NetworkFailure::Kind::TimedOut, "the time for the request ran out"}; }

// Decides, under its lock, whether a queued request still runs: the caller gives it up once
// its time is over, the lane's thread claims it when it gets there, whichever comes first.
class QueuedRequest {
public:
    bool claim() {
        std::lock_guard lock(mutex_);
        // Whichever of claim and give_up takes the lock first decides; the other then learns the
        // outcome from its return value.
        if (phase_ == Phase::GivenUp) return false;
        phase_ = Phase::Running;
        return true;
    }
    bool give_up() {
        std::lock_guard lock(mutex_);
        // A running transfer cannot be given up, and the caller must then wait for its result.
        if (phase_ == Phase::Running) return false;
        phase_ = Phase::GivenUp;
        return true;
    }

private:
    enum class Phase { Queued, Running, GivenUp };
    std::mutex mutex_;
    Phase phase_ = Phase::Queued;  // guarded by mutex_
};

tl::expected<ResponseHead, NetworkFailure> perform(const CivitaiClient::Shared& shared, const Request& request,
                                                   ResponseReceiver& receiver, std::optional<Clock::time_point> deadline) {
    long total_ms = 0;  // 0: no limit
    if (deadline) {
        // Rounding up keeps a fraction of a millisecond left from becoming 0, which would mean no
        // limit at all. If no time is left, the request fails before any connection is made.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadline - Clock::now());
        if (left.count() <= 0) return tl::unexpected(out_of_time());
        total_ms = static_cast<long>(left.count());
    }
    // The easy handle and the header list are freed on every return path. Both must outlive
    // curl_easy_perform, which keeps pointers to them.
    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> easy(curl_easy_init(), &curl_easy_cleanup);
    if (!easy) return tl::unexpected(NetworkFailure{NetworkFailure::Kind::Other, "out of memory"});
    curl_slist* headers = nullptr;
    for (const auto& header : request.headers) headers = curl_slist_append(headers, header.c_str());
    std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> header_list(headers, &curl_slist_free_all);

    Transfer transfer;
    transfer.easy = easy.get();
    transfer.receiver = &receiver;
    transfer.idle_limit = shared.options.idle_timeout;
    // libcurl writes into this buffer during the transfer, and it is read afterwards by
    // failure_of.
    char error_text[CURL_ERROR_SIZE] = {};

    CURL* e = easy.get();
    // The URL handle is borrowed from the request, so the request must stay alive until the
    // transfer ends; get's claim ensures this.
    curl_easy_setopt(e, CURLOPT_CURLU, static_cast<CURLU*>(request.url.handle()));
    curl_easy_setopt(e, CURLOPT_HTTPGET, 1L);
    // Only HTTPS is allowed and redirects are not followed. A 3xx response reaches the caller with
    // its location in the head.
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "https");
    curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(e, CURLOPT_USERAGENT, shared.user_agent.c_str());
    curl_easy_setopt(e, CURLOPT_HTTPHEADER, header_list.get());
    curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(shared.options.connect_timeout.count()));
    if (total_ms > 0) curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, total_ms);
    curl_easy_setopt(e, CURLOPT_SHARE, shared.curl.share);
    if (shared.curl.resolve != nullptr) curl_easy_setopt(e, CURLOPT_RESOLVE, shared.curl.resolve);
    if (shared.options.ca_file) curl_easy_setopt(e, CURLOPT_CAINFO, shared.options.ca_file->c_str());
    // An empty proxy string turns off every proxy, including those from environment variables.
    if (!shared.options.system_proxy) curl_easy_setopt(e, CURLOPT_PROXY, "");
    // Needed when several threads use libcurl: no signals are used for timeouts.
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(e, CURLOPT_ERRORBUFFER, error_text);
    curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, &on_header);
    curl_easy_setopt(e, CURLOPT_HEADERDATA, &transfer);
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &on_body);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, &transfer);
    // The progress callback only runs when progress is switched on, and the idle timer depends on
    // it.
    curl_easy_setopt(e, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(e, CURLOPT_XFERINFOFUNCTION, &on_progress);
    curl_easy_setopt(e, CURLOPT_XFERINFODATA, &transfer);

    const CURLcode code = curl_easy_perform(e);
    // A receiver's stop is a success carrying the head. It is checked before the code, because
    // libcurl reports that abort as a write error.
    if (transfer.stopped_by_receiver) return transfer.read_head();
    // The idle abort also ends with a libcurl error code, which would otherwise hide the reason.
    if (transfer.idle_expired) {
        return tl::unexpected(NetworkFailure{NetworkFailure::Kind::TimedOut, "no data arrived in time"});
    }
    if (code != CURLE_OK) return tl::unexpected(failure_of(code, error_text));
    // A response with an empty body never calls on_body, so the receiver gets its head here.
    if (!transfer.head_given) transfer.give_head();  // an empty body
    return transfer.read_head();
}

}  // namespace

Result<CivitaiClient> CivitaiClient::create(std::string_view version, ClientOptions options) {
    std::string user_agent = "Quorvane/" + std::string(version);
    // A version with control bytes would make an invalid header, so creation is refused.
    if (!is_header_text(user_agent)) return fail(client_failure("the User-Agent is not a valid header value"));
    if (!global_init()) return fail(client_failure("libcurl could not be initialised"));
    auto shared = std::make_shared<Shared>(std::move(options), std::move(user_agent));
    CurlShare& curl = shared->curl;
    curl.share = curl_share_init();
    if (curl.share == nullptr) return fail(client_failure("the connection cache could not be made"));
    curl_share_setopt(curl.share, CURLSHOPT_LOCKFUNC, &lock_share);
    curl_share_setopt(curl.share, CURLSHOPT_UNLOCKFUNC, &unlock_share);
    // The user data points into Shared. make_shared gives it a fixed address for the client's
    // lifetime, however the pointer is moved.
    curl_share_setopt(curl.share, CURLSHOPT_USERDATA, &curl);
    // Connections, TLS sessions and DNS results are shared across all transfers of both lanes.
    for (auto data : {CURL_LOCK_DATA_CONNECT, CURL_LOCK_DATA_SSL_SESSION, CURL_LOCK_DATA_DNS}) {
        if (auto set = curl_share_setopt(curl.share, CURLSHOPT_SHARE, data); set != CURLSHE_OK) {
            return fail(client_failure(curl_share_strerror(set)));
        }
    }
    for (const auto& entry : shared->options.resolve) {
        curl_slist* grown = curl_slist_append(curl.resolve, entry.c_str());
        // On failure the list built so far stays in curl.resolve and is freed with Shared.
        if (grown == nullptr) return fail(client_failure("out of memory"));
        curl.resolve = grown;
    }
    // Each early return above frees the share and list through Shared's destructor.
    return CivitaiClient(std::move(shared));
}

const ClientOptions& CivitaiClient::options() const { return shared_->options; }
const std::string& CivitaiClient::user_agent() const { return shared_->user_agent; }

tl::expected<ResponseHead, NetworkFailure> CivitaiClient::get(const Request& request, ResponseReceiver& receiver) const {
    std::optional<Clock::time_point> deadline;
    // The deadline starts at the call, so time spent queued behind other transfers on the lane
    // counts against it.
    if (request.total_timeout) deadline = Clock::now() + *request.total_timeout;
    // The caller and the task each own the QueuedRequest, so whichever finishes last frees it.
    auto queued = std::make_shared<QueuedRequest>();
    auto done = shared_->lane(request.lane).blocking(
        [shared = shared_.get(), queued, deadline, &request, &receiver]() -> tl::expected<ResponseHead, NetworkFailure> {
            // Given up: the caller has returned, and `request` and `receiver` are gone.
            if (!queued->claim()) return tl::unexpected(out_of_time());
            return perform(*shared, request, receiver, deadline);
        });
    // As in blocking::run, a task worker waiting here is replaced for the time being.
    framework::Runtime::WaitScope waiting;
    try {
        // A running transfer ends by the deadline on its own; only a queued one is given up.
        if (deadline && done.wait_until(*deadline) == std::future_status::timeout && queued->give_up()) {
            return tl::unexpected(out_of_time());
        }
        return done.get();
    } catch (...) {
        // The future throws when the runtime drops the task, for example while its threads stop.
        // No transfer result exists then.
        return tl::unexpected(NetworkFailure{NetworkFailure::Kind::Other, "the network threads have stopped"});
    }
}

}  // namespace quorvane_lib::civitai
