#include "framework/assets/asset_server.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/random.h>
#include <sys/socket.h>
#include <unistd.h>

#include <libsoup/soup.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <future>
#include <mutex>
#include <thread>
#include <utility>
#include <variant>
#include <vector>

#include "framework/assets/open_exact.hpp"
#include "framework/assets/request.hpp"

namespace quorvane_lib::framework::assets {

namespace {

namespace fs = std::filesystem;

// Large enough that a small picture goes out in one piece and a video streams with few
// wake-ups; small enough that a slow reader pins little memory.
constexpr std::size_t kChunkSize = 256 * 1024;
constexpr std::size_t kTokenBytes = 32;  // 256 bits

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

// Reads until `length` bytes are in or the file ends; answers how many arrived.
std::size_t read_at(int fd, unsigned char* into, std::size_t length, std::uint64_t offset) {
    std::size_t got = 0;
    while (got < length) {
        const ssize_t n = ::pread(fd, into + got, length - got, static_cast<off_t>(offset + got));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += static_cast<std::size_t>(n);
    }
    return got;
}

// One response body on its way out: the open file and the part of it still to send. It
// belongs to the message and closes the file when the message goes away.
struct Transfer {
    int fd;
    std::uint64_t next;
    std::uint64_t end;  // exclusive

    ~Transfer() { ::close(fd); }
};

constexpr const char* kTransferKey = "quorvane-transfer";

// A file that shrank under us cannot fill the length already announced: the connection is
// dropped so that the client sees a short body instead of a wrong one.
gboolean drop_connection(gpointer data) {
    auto* msg = static_cast<SoupServerMessage*>(data);
    if (GIOStream* stream = soup_server_message_steal_connection(msg)) {
        g_io_stream_close(stream, nullptr, nullptr);
        g_object_unref(stream);
    }
    return G_SOURCE_REMOVE;
}

void append_next_chunk(SoupServerMessage* msg, Transfer& transfer) {
    SoupMessageBody* body = soup_server_message_get_response_body(msg);
    if (transfer.next >= transfer.end) return;
    const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(kChunkSize, transfer.end - transfer.next));
    auto* buffer = static_cast<unsigned char*>(g_malloc(want));
    const std::size_t got = read_at(transfer.fd, buffer, want, transfer.next);
    if (got < want) {
        g_free(buffer);
        transfer.next = transfer.end;
        soup_server_message_pause(msg);
        GSource* source = g_idle_source_new();
        g_source_set_callback(source, drop_connection, g_object_ref(msg), g_object_unref);
        g_source_attach(source, g_main_context_get_thread_default());
        g_source_unref(source);
        return;
    }
    transfer.next += got;
    soup_message_body_append_take(body, buffer, got);
    if (transfer.next >= transfer.end) soup_message_body_complete(body);
}

void on_wrote_chunk(SoupServerMessage* msg, gpointer data) {
    append_next_chunk(msg, *static_cast<Transfer*>(data));
}

}  // namespace

// One thread with its own main context and its own server, listening on its own copy of
// the shared socket: whichever thread accepts a connection answers everything on it.
struct Worker {
    std::thread thread;
    GMainContext* context = nullptr;  // set by the thread before it reports ready
    GMainLoop* loop = nullptr;        // the same
};

// How many threads answer requests. One: libsoup's listener accepts in blocking mode, so a
// second thread woken for a connection the first one took would sit in accept() and stall
// every connection it already serves until the next one arrives. (Handing accepted sockets
// over with soup_server_accept_iostream loses keep-alive in libsoup 3.2.)
unsigned worker_count() { return 1; }

struct AssetServer::Impl {
    Impl(const AssetScope& scope_in, ContentTypeHook content_type_in)
        : scope(scope_in), content_type(std::move(content_type_in)) {}

    void handle(SoupServerMessage* msg) const;
    void serve(SoupServerMessage* msg, ExactFile file, const fs::path& canonical) const;
    void run_worker(Worker& worker, int socket_fd, std::promise<Result<void>>& ready) const;
    // Ends every worker's loop and joins its thread; with the mutex held.
    void stop_workers();

    const AssetScope& scope;
    const ContentTypeHook content_type;

    mutable std::mutex mutex;  // guards start and stop
    std::vector<std::unique_ptr<Worker>> workers;  // guarded by mutex
    // Written by start() before any worker runs, read by the workers afterwards.
    std::string token;
    std::string host;  // "127.0.0.1:<port>", the only Host accepted
    std::atomic<std::uint16_t> port{0};
};

namespace {

void refuse(SoupServerMessage* msg, guint status) { soup_server_message_set_status(msg, status, nullptr); }

}  // namespace

void AssetServer::Impl::handle(SoupServerMessage* msg) const {
    SoupMessageHeaders* request = soup_server_message_get_request_headers(msg);
    // A page of another site that a rebinding name points at us sends its own Host.
    const char* sent_host = soup_message_headers_get_one(request, "Host");
    if (sent_host == nullptr || host != sent_host) return refuse(msg, SOUP_STATUS_FORBIDDEN);
    // A target in absolute form names its own host, which then is the one addressed.
    GUri* uri = soup_server_message_get_uri(msg);
    const char* uri_host = g_uri_get_host(uri);
    if (uri_host == nullptr || host != std::string(uri_host) + ":" + std::to_string(g_uri_get_port(uri))) {
        return refuse(msg, SOUP_STATUS_FORBIDDEN);
    }

    // Without the token nothing is told, not even whether the path is well formed.
    const char* url_path = g_uri_get_path(uri);
    auto parts = split_token(url_path != nullptr ? url_path : "");
    if (!parts || !same_token(parts->token, token)) return refuse(msg, SOUP_STATUS_NOT_FOUND);

    const char* method = soup_server_message_get_method(msg);
    if (method != SOUP_METHOD_GET && method != SOUP_METHOD_HEAD) {
        soup_message_headers_replace(soup_server_message_get_response_headers(msg), "Allow", "GET, HEAD");
        return refuse(msg, SOUP_STATUS_METHOD_NOT_ALLOWED);
    }

    auto decoded = decode_file_path(parts->rest);
    if (const auto* fault = std::get_if<PathFault>(&decoded)) {
        return refuse(msg, *fault == PathFault::Traversal ? SOUP_STATUS_FORBIDDEN : SOUP_STATUS_BAD_REQUEST);
    }
    auto judgement = scope.judge(std::get<fs::path>(decoded));
    using Verdict = AssetScope::Judgement::Verdict;
    if (judgement.verdict == Verdict::Missing) return refuse(msg, SOUP_STATUS_NOT_FOUND);
    if (judgement.verdict != Verdict::Allowed) return refuse(msg, SOUP_STATUS_FORBIDDEN);

    auto opened = ExactFile::open(judgement.canonical);
    if (const auto* fault = std::get_if<ExactFile::Fault>(&opened)) {
        return refuse(msg, *fault == ExactFile::Fault::Missing ? SOUP_STATUS_NOT_FOUND : SOUP_STATUS_FORBIDDEN);
    }
    serve(msg, std::move(std::get<ExactFile>(opened)), judgement.canonical);
}

void AssetServer::Impl::serve(SoupServerMessage* msg, ExactFile file, const fs::path& canonical) const {
    SoupMessageHeaders* request = soup_server_message_get_request_headers(msg);
    SoupMessageHeaders* response = soup_server_message_get_response_headers(msg);
    SoupMessageBody* body = soup_server_message_get_response_body(msg);
    // The body is ours to stream; libsoup must not buffer it or cut ranges from it.
    soup_message_body_set_accumulate(body, FALSE);
    soup_message_headers_replace(response, "Accept-Ranges", "bytes");

    const char* range_header = soup_message_headers_get_one(request, "Range");
    auto range = parse_range(range_header != nullptr ? std::optional<std::string_view>(range_header) : std::nullopt,
                             file.size());
    if (std::holds_alternative<Unsatisfiable>(range)) {
        soup_message_headers_replace(response, "Content-Range", ("bytes */" + std::to_string(file.size())).c_str());
        return refuse(msg, SOUP_STATUS_REQUESTED_RANGE_NOT_SATISFIABLE);
    }

    unsigned char head[kHeadLength];
    const std::size_t head_length = read_at(file.fd(), head, sizeof head, 0);
    std::string extension = canonical.extension().string();
    if (!extension.empty()) extension.erase(0, 1);
    std::string type = content_type ? content_type(std::span<const std::uint8_t>(head, head_length), extension) : "";
    soup_message_headers_set_content_type(response, type.empty() ? "application/octet-stream" : type.c_str(), nullptr);
    soup_message_headers_replace(response, "X-Content-Type-Options", "nosniff");

    std::uint64_t first = 0;
    std::uint64_t end = file.size();
    if (const auto* part = std::get_if<ByteRange>(&range)) {
        first = part->first;
        end = part->last + 1;
        soup_message_headers_set_content_range(response, static_cast<goffset>(part->first),
                                               static_cast<goffset>(part->last), static_cast<goffset>(file.size()));
        soup_server_message_set_status(msg, SOUP_STATUS_PARTIAL_CONTENT, nullptr);
    } else {
        soup_server_message_set_status(msg, SOUP_STATUS_OK, nullptr);
    }
    soup_message_headers_set_encoding(response, SOUP_ENCODING_CONTENT_LENGTH);
    soup_message_headers_set_content_length(response, static_cast<goffset>(end - first));
    if (soup_server_message_get_method(msg) == SOUP_METHOD_HEAD || first == end) {
        soup_message_body_complete(body);
        return;
    }
    auto* transfer = new Transfer{file.release(), first, end};
    g_object_set_data_full(G_OBJECT(msg), kTransferKey, transfer, [](gpointer data) { delete static_cast<Transfer*>(data); });
    g_signal_connect(msg, "wrote-chunk", G_CALLBACK(on_wrote_chunk), transfer);
    append_next_chunk(msg, *transfer);
}

void AssetServer::Impl::run_worker(Worker& worker, int socket_fd, std::promise<Result<void>>& ready) const {
    GMainContext* context = g_main_context_new();
    g_main_context_push_thread_default(context);
    // Raw paths: the path arrives still percent-encoded, so an escaped "/" or "%" inside a
    // file name stays part of that name, and decoding is ours alone.
    SoupServer* server = soup_server_new("raw-paths", TRUE, nullptr);
    soup_server_add_handler(
        server, nullptr,
        [](SoupServer*, SoupServerMessage* msg, const char*, GHashTable*, gpointer data) {
            static_cast<const Impl*>(data)->handle(msg);
        },
        const_cast<Impl*>(this), nullptr);
    GError* error = nullptr;
    GSocket* socket = g_socket_new_from_fd(socket_fd, &error);
    if (socket == nullptr || !soup_server_listen_socket(server, socket, static_cast<SoupServerListenOptions>(0), &error)) {
        std::string message = error != nullptr ? error->message : "unknown error";
        if (error != nullptr) g_error_free(error);
        if (socket != nullptr) g_object_unref(socket);
        else ::close(socket_fd);
        g_object_unref(server);
        g_main_context_pop_thread_default(context);
        g_main_context_unref(context);
        ready.set_value(failure("asset server: cannot listen: " + message));
        return;
    }
    g_object_unref(socket);  // the server holds its own reference
    GMainLoop* loop = g_main_loop_new(context, FALSE);
    worker.context = context;
    worker.loop = loop;
    ready.set_value({});
    g_main_loop_run(loop);

    soup_server_disconnect(server);
    g_object_unref(server);
    // Let the closed connections' last callbacks run before the context goes.
    while (g_main_context_iteration(context, FALSE)) {
    }
    g_main_loop_unref(loop);
    g_main_context_pop_thread_default(context);
    g_main_context_unref(context);
}

AssetServer::AssetServer(const AssetScope& scope, ContentTypeHook content_type)
    : impl_(std::make_unique<Impl>(scope, std::move(content_type))) {}

AssetServer::~AssetServer() { stop(); }

Result<void> AssetServer::start() {
    std::lock_guard lock(impl_->mutex);
    if (!impl_->workers.empty()) return {};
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

    Result<void> outcome;
    for (unsigned i = 0; i < worker_count() && outcome; ++i) {
        const int copy = ::dup(fd);
        if (copy < 0) {
            outcome = failure(std::string("asset server: dup: ") + std::strerror(errno));
            break;
        }
        auto worker = std::make_unique<Worker>();
        std::promise<Result<void>> ready;
        auto started = ready.get_future();
        Worker& slot = *worker;
        worker->thread = std::thread([this, &slot, copy, ready = std::move(ready)]() mutable {
            pthread_setname_np(pthread_self(), "asset-server");
            impl_->run_worker(slot, copy, ready);
        });
        outcome = started.get();
        if (outcome) {
            impl_->workers.push_back(std::move(worker));
        } else {
            worker->thread.join();
        }
    }
    ::close(fd);  // each worker's server holds its own copy
    if (!outcome) {
        impl_->stop_workers();
        return outcome;
    }
    impl_->port = port;
    return {};
}

void AssetServer::Impl::stop_workers() {
    for (auto& worker : workers) {
        GSource* source = g_idle_source_new();
        g_source_set_callback(
            source,
            [](gpointer loop) {
                g_main_loop_quit(static_cast<GMainLoop*>(loop));
                return G_SOURCE_REMOVE;
            },
            worker->loop, nullptr);
        g_source_attach(source, worker->context);
        g_source_unref(source);
    }
    for (auto& worker : workers) worker->thread.join();
    workers.clear();
}

void AssetServer::stop() {
    std::lock_guard lock(impl_->mutex);
    impl_->stop_workers();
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
