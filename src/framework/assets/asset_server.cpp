#include "framework/assets/asset_server.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <strings.h>
#include <sys/random.h>
#include <sys/socket.h>
#include <unistd.h>

#include <microhttpd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <optional>
#include <utility>

#include "framework/assets/answer.hpp"
#include "framework/assets/head_deadlines.hpp"
#include "framework/assets/peer_user.hpp"
#include "framework/assets/reduced_copies.hpp"
#include "framework/assets/request.hpp"
#include "framework/unique_fd.hpp"

namespace quorvane_lib::framework::assets {

namespace {

constexpr std::size_t kTokenBytes = 32;  // 256 bits
// Room for the request head of a long, fully escaped file path; a larger head is refused.
constexpr std::size_t kConnectionMemory = 32 * 1024;
// A connection thread runs the scope check and the type sniff: little stack, and an idle
// connection should not reserve a default 8 MiB each.
constexpr std::size_t kThreadStack = 1024 * 1024;

std::string random_token() {
    unsigned char bytes[kTokenBytes];
    std::size_t filled = 0;
    while (filled < sizeof bytes) {
        const ssize_t got = ::getrandom(bytes + filled, sizeof bytes - filled, 0);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return {};
        filled += static_cast<std::size_t>(got);
    }
    static constexpr char kHex[] = "0123456789abcdef";
    std::string token;
    token.reserve(2 * sizeof bytes);
    for (unsigned char byte : bytes) {
        token.push_back(kHex[byte >> 4]);
        token.push_back(kHex[byte & 0x0f]);
    }
    return token;
}

// Reduced copies of a few hundred photos, a few hundred KiB each at most.
constexpr std::size_t kReducedCopiesBytes = 64 * 1024 * 1024;

// Large enough that a small picture goes out in one piece and a video streams with few
// wake-ups; small enough that a slow reader pins little memory.
constexpr std::size_t kChunkSize = 256 * 1024;

// One response body on its way out: the open file and where the answered part starts. It
// belongs to the response, which closes the file when it goes.
struct Body {
    UniqueFd fd;
    std::uint64_t first;
};

// Reads on the connection's own thread. A file that shrank under us cannot fill the length
// already announced: the connection is dropped so that the client sees a short body instead
// of a wrong one. (sendfile would leave the client waiting for bytes that never come.)
ssize_t read_body(void* data, std::uint64_t position, char* into, std::size_t length) {
    const auto& body = *static_cast<const Body*>(data);
    while (true) {
        const ssize_t n = ::pread(body.fd.get(), into, length, static_cast<off_t>(body.first + position));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return MHD_CONTENT_READER_END_WITH_ERROR;
        return n;
    }
}

void free_body(void* data) { delete static_cast<Body*>(data); }

void release_bytes(void* held) { delete static_cast<std::shared_ptr<const std::string>*>(held); }

// The path reaches the handler still percent-encoded, so an escaped "/" or "%" inside a file
// name stays part of that name, and decoding is ours alone.
std::size_t keep_escapes(void*, MHD_Connection*, char* text) { return std::strlen(text); }

// Counts the header lines that must come at most once.
MHD_Result count_singletons(void* count, MHD_ValueKind, const char* key, const char*) {
    if (::strcasecmp(key, MHD_HTTP_HEADER_HOST) == 0 || ::strcasecmp(key, MHD_HTTP_HEADER_CONTENT_LENGTH) == 0) {
        ++*static_cast<unsigned*>(count);
    }
    return MHD_YES;
}

bool repeats_singleton(MHD_Connection* connection, bool has_host, bool has_length) {
    unsigned count = 0;
    MHD_get_connection_values(connection, MHD_HEADER_KIND, &count_singletons, &count);
    return count > static_cast<unsigned>(has_host) + static_cast<unsigned>(has_length);
}

}  // namespace

struct AssetServer::Impl {
    Impl(const AssetScope& scope_in, ContentTypeHook content_type_in, std::string page_origin_in,
         ConnectionLimits limits_in, Reducer reducer_in)
        : scope(scope_in),
          content_type(std::move(content_type_in)),
          page_origin(std::move(page_origin_in)),
          limits(limits_in),
          reducer(std::move(reducer_in)) {}

    static MHD_Result on_accept(void* self, const sockaddr* address, socklen_t length);
    static MHD_Result on_request(void* self, MHD_Connection* connection, const char* url, const char* method,
                                 const char* version, const char* upload_data, std::size_t* upload_data_size,
                                 void** request_state);
    static void on_connection(void* self, MHD_Connection* connection, void** socket_state,
                              MHD_ConnectionNotificationCode change);
    static void on_completed(void* self, MHD_Connection* connection, void** request_state,
                             MHD_RequestTerminationCode how);

    const AssetScope& scope;
    const ContentTypeHook content_type;
    const std::string page_origin;
    const ConnectionLimits limits;
    const Reducer reducer;
    ReducedCopies copies{kReducedCopiesBytes};

    mutable std::mutex mutex;   // guards start and stop
    MHD_Daemon* daemon = nullptr;  // guarded by mutex
    // Written by start() before the daemon runs, read by its threads afterwards.
    std::string token;
    std::string host;  // "127.0.0.1:<port>", the only Host accepted
    std::atomic<std::uint16_t> port{0};
    sockaddr_in local{};  // the listening address, which every connection reaches
    // A socket belongs to the user whose effective id made it.
    const uid_t user = ::geteuid();
    // Made by start() before the daemon runs and dropped by stop() after its threads are gone.
    std::unique_ptr<HeadDeadlines> deadlines;
};

// Another user's connection is closed as it is accepted, before a byte of it is read, and never takes
// one of the capped places: no one else on the machine can hold the connections the page needs.
// Where the kernel cannot say whose it is (a sandbox that refuses both ways of asking, or a peer
// that has already gone), the connection is taken: refusing would lock the page out wherever the
// question fails, and the token, the head deadline and the close after every refusal still bound
// what such a connection can cost.
MHD_Result AssetServer::Impl::on_accept(void* self, const sockaddr* address, socklen_t length) {
    const auto& impl = *static_cast<const Impl*>(self);
    if (address == nullptr || address->sa_family != AF_INET || length < sizeof(sockaddr_in)) return MHD_YES;
    LoopbackConnection connection{{}, impl.local};
    std::memcpy(&connection.peer, address, sizeof connection.peer);
    const auto owner = loopback_peer_user(connection);
    return !owner || *owner == impl.user ? MHD_YES : MHD_NO;
}

// A new connection owes its first head within the limit.
void AssetServer::Impl::on_connection(void* self, MHD_Connection* connection, void**,
                                      MHD_ConnectionNotificationCode change) {
    auto& impl = *static_cast<Impl*>(self);
    if (change == MHD_CONNECTION_NOTIFY_CLOSED) {
        impl.deadlines->forget(connection);
        return;
    }
    const auto* info = MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CONNECTION_FD);
    if (info == nullptr) return;
    impl.deadlines->opened(connection, info->connect_fd, HeadDeadlines::Clock::now() + impl.limits.head);
}

// An answered request on a connection kept alive: the next head may start as late as the idle
// timeout allows and must then be in within the limit. (A connection that closes after its
// answer is forgotten right after this.)
void AssetServer::Impl::on_completed(void* self, MHD_Connection* connection, void**, MHD_RequestTerminationCode) {
    auto& impl = *static_cast<Impl*>(self);
    impl.deadlines->expect_head(connection, HeadDeadlines::Clock::now() + impl.limits.idle + impl.limits.head);
}

// Called once a request's head is in, and again once its (empty) body is. A request that
// announces a body is refused at the first call, which also makes the library close the
// connection without reading the body; any other is answered at the second, since an answer
// queued at the first ends the connection after it.
MHD_Result AssetServer::Impl::on_request(void* self, MHD_Connection* connection, const char* url, const char* method,
                                         const char*, const char*, std::size_t*, void** request_state) {
    auto& impl = *static_cast<Impl*>(self);
    auto header = [connection](const char* name) -> std::optional<std::string_view> {
        const char* value = MHD_lookup_connection_value(connection, MHD_HEADER_KIND, name);
        return value != nullptr ? std::optional<std::string_view>(value) : std::nullopt;
    };
    RequestHead head{method, url, header(MHD_HTTP_HEADER_HOST), header(MHD_HTTP_HEADER_RANGE),
                     header(MHD_HTTP_HEADER_CONTENT_LENGTH), header(MHD_HTTP_HEADER_TRANSFER_ENCODING),
                     header(MHD_HTTP_HEADER_ORIGIN), std::nullopt};
    head.repeated = repeats_singleton(connection, head.host.has_value(), head.content_length.has_value());
    const char* fit = MHD_lookup_connection_value(connection, MHD_GET_ARGUMENT_KIND, "fit");
    if (const auto* info = MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CONNECTION_FD)) {
        head.client = info->connect_fd;
    }
    head.fit = parse_fit(fit != nullptr ? std::optional<std::string_view>(fit) : std::nullopt);
    static int head_seen;
    if (*request_state == nullptr) impl.deadlines->head_arrived(connection);
    if (*request_state == nullptr && !announces_body(head)) {
        *request_state = &head_seen;
        return MHD_YES;
    }
    Answer reply = answer(Site{impl.scope, impl.content_type, impl.token, impl.host, impl.page_origin, impl.reducer, &impl.copies}, head);

    MHD_Response* response = nullptr;
    if (reply.bytes) {
        // The response holds its own reference to the bytes (perhaps a kept copy) until it is sent.
        // The library only reads them; its interface merely lacks the const.
        auto* held = new std::shared_ptr<const std::string>(std::move(reply.bytes));
        response = MHD_create_response_from_buffer_with_free_callback_cls(
            (*held)->size(), const_cast<char*>((*held)->data()), &release_bytes, held);
        if (response == nullptr) delete held;
    } else if (reply.file && reply.length > 0) {
        auto* body = new Body{UniqueFd(reply.file->release()), reply.first};
        response = MHD_create_response_from_callback(reply.length, kChunkSize, &read_body, body, &free_body);
        if (response == nullptr) delete body;
    } else {
        response = MHD_create_response_from_buffer(0, nullptr, MHD_RESPMEM_PERSISTENT);
    }
    if (response == nullptr) return MHD_NO;
    for (const auto& [name, value] : reply.headers) MHD_add_response_header(response, name.c_str(), value.c_str());
    if (reply.close) MHD_add_response_header(response, MHD_HTTP_HEADER_CONNECTION, "close");
    const MHD_Result queued = MHD_queue_response(connection, reply.status, response);
    MHD_destroy_response(response);
    return queued;
}

AssetServer::AssetServer(const AssetScope& scope, ContentTypeHook content_type, std::string page_origin,
                         ConnectionLimits limits, Reducer reducer)
    : impl_(std::make_unique<Impl>(scope, std::move(content_type), std::move(page_origin), limits, std::move(reducer))) {}

AssetServer::~AssetServer() { stop(); }

Result<void> AssetServer::start() {
    std::lock_guard lock(impl_->mutex);
    if (impl_->daemon != nullptr) return {};
    std::string token = random_token();
    if (token.empty()) return failure("asset server: no random bytes for the token");

    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return failure(std::string("asset server: socket: ") + std::strerror(errno));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    socklen_t length = sizeof address;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, SOMAXCONN) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        const int error = errno;
        ::close(fd);
        return failure(std::string("asset server: cannot bind 127.0.0.1: ") + std::strerror(error));
    }
    const std::uint16_t port = ntohs(address.sin_port);
    impl_->token = std::move(token);
    impl_->host = "127.0.0.1:" + std::to_string(port);
    impl_->local = address;
    impl_->deadlines = std::make_unique<HeadDeadlines>();

    // A thread per connection: a read that blocks on a slow disk stalls its own connection
    // only, and every read runs where the request was checked. poll() rather than select(),
    // which breaks on descriptors above 1023 once the open-file limit is raised. A channel
    // to the listening thread tells it at once when a connection ends; without it the ended
    // connections count against the cap until the next one arrives, which is then turned away.
    constexpr unsigned kFlags =
        MHD_USE_THREAD_PER_CONNECTION | MHD_USE_INTERNAL_POLLING_THREAD | MHD_USE_POLL | MHD_USE_ITC;
    impl_->daemon = MHD_start_daemon(
        kFlags, 0, &Impl::on_accept, impl_.get(), &Impl::on_request, impl_.get(), MHD_OPTION_LISTEN_SOCKET, fd,
        MHD_OPTION_CONNECTION_LIMIT, impl_->limits.connections, MHD_OPTION_CONNECTION_TIMEOUT,
        static_cast<unsigned>(impl_->limits.idle.count()), MHD_OPTION_CONNECTION_MEMORY_LIMIT, kConnectionMemory,
        MHD_OPTION_THREAD_STACK_SIZE, kThreadStack, MHD_OPTION_UNESCAPE_CALLBACK, &keep_escapes, nullptr,
        MHD_OPTION_NOTIFY_CONNECTION, &Impl::on_connection, impl_.get(), MHD_OPTION_NOTIFY_COMPLETED,
        &Impl::on_completed, impl_.get(), MHD_OPTION_END);
    if (impl_->daemon == nullptr) {
        impl_->deadlines.reset();
        ::close(fd);
        return failure("asset server: the HTTP daemon did not start");
    }
    impl_->port = port;
    return {};
}

void AssetServer::stop() {
    std::lock_guard lock(impl_->mutex);
    if (impl_->daemon != nullptr) MHD_stop_daemon(impl_->daemon);  // closes the socket too
    impl_->daemon = nullptr;
    impl_->deadlines.reset();
    impl_->port = 0;
}

bool AssetServer::running() const { return impl_->port != 0; }

std::uint16_t AssetServer::port() const { return impl_->port; }

std::string AssetServer::origin() const {
    const auto port = impl_->port.load();
    return port == 0 ? std::string() : "http://127.0.0.1:" + std::to_string(port);
}

std::string AssetServer::base_url() const {
    std::lock_guard lock(impl_->mutex);
    const auto port = impl_->port.load();
    return port == 0 ? std::string() : "http://127.0.0.1:" + std::to_string(port) + "/" + impl_->token;
}

}  // namespace quorvane_lib::framework::assets
