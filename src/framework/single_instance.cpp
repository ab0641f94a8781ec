#include "framework/single_instance.hpp"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <nlohmann/json.hpp>

namespace quorvane_lib::framework {

namespace {

// A message larger than this is not a start hand-over.
constexpr std::size_t max_message = 1 << 20;
constexpr int io_timeout_ms = 3000;
// A start that finds the name taken but nobody answering (the holder is between bind and
// listen, or just ended) tries again for about this long.
constexpr auto claim_patience = std::chrono::seconds(3);

std::string system_text(const char* what) {
    return std::string(what) + ": " + std::strerror(errno);
}

struct Address {
    sockaddr_un un{};
    socklen_t length = 0;
};

Address abstract_address(const std::string& name) {
    Address address;
    address.un.sun_family = AF_UNIX;
    // Leading NUL: the abstract namespace, no file in the file system.
    const std::size_t n = std::min(name.size(), sizeof(address.un.sun_path) - 1);
    std::memcpy(address.un.sun_path + 1, name.data(), n);
    address.length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + n);
    return address;
}

void set_timeouts(int fd) {
    timeval tv{io_timeout_ms / 1000, (io_timeout_ms % 1000) * 1000};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
}

bool write_all(int fd, const std::string& bytes) {
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        sent += static_cast<std::size_t>(n);
    }
    return true;
}

// Reads until the peer shuts its side; false on error, time-out or an oversized message.
bool read_all(int fd, std::string& out) {
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) return true;
        out.append(buffer, static_cast<std::size_t>(n));
        if (out.size() > max_message) return false;
    }
}

std::string encode(const SecondStart& start) {
    nlohmann::json message{{"args", start.args}, {"cwd", start.cwd}, {"startupId", start.startup_id}};
    return message.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::optional<SecondStart> decode(const std::string& bytes) {
    auto message = nlohmann::json::parse(bytes, nullptr, false);
    if (!message.is_object()) return std::nullopt;
    auto args = message.find("args");
    auto cwd = message.find("cwd");
    auto startup = message.find("startupId");
    if (args == message.end() || !args->is_array() || cwd == message.end() || !cwd->is_string() ||
        startup == message.end() || !startup->is_string()) {
        return std::nullopt;
    }
    SecondStart start;
    for (const auto& arg : *args) {
        if (!arg.is_string()) return std::nullopt;
        start.args.push_back(arg.get<std::string>());
    }
    start.cwd = cwd->get<std::string>();
    start.startup_id = startup->get<std::string>();
    return start;
}

enum class HandOver { Done, NobodyListens, Failed };

HandOver hand_over(const Address& address, const SecondStart& mine, std::string& why) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        why = system_text("socket");
        return HandOver::Failed;
    }
    set_timeouts(fd);
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address.un), address.length) != 0) {
        const bool absent = errno == ECONNREFUSED || errno == ENOENT;
        why = system_text("connect");
        ::close(fd);
        return absent ? HandOver::NobodyListens : HandOver::Failed;
    }
    std::string answer;
    const bool ok =
        write_all(fd, encode(mine)) && ::shutdown(fd, SHUT_WR) == 0 && read_all(fd, answer) && answer == "ok";
    if (!ok) why = "the running program did not take the start over";
    ::close(fd);
    return ok ? HandOver::Done : HandOver::Failed;
}

}  // namespace

Result<std::unique_ptr<SingleInstance>> claim_instance(const std::string& name, const SecondStart& mine) {
    const Address address = abstract_address(name);
    const auto give_up = std::chrono::steady_clock::now() + claim_patience;
    std::string why;
    for (;;) {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0) return failure(system_text("socket"));
        if (::bind(fd, reinterpret_cast<const sockaddr*>(&address.un), address.length) == 0) {
            if (::listen(fd, 16) != 0) {
                auto error = system_text("listen");
                ::close(fd);
                return failure(error);
            }
            return std::unique_ptr<SingleInstance>(new SingleInstance(fd));
        }
        const bool taken = errno == EADDRINUSE;
        auto bind_error = system_text("bind");
        ::close(fd);
        if (!taken) return failure(bind_error);
        switch (hand_over(address, mine, why)) {
            case HandOver::Done:
                return std::unique_ptr<SingleInstance>();
            case HandOver::Failed:
                return failure(why);
            case HandOver::NobodyListens:
                break;
        }
        if (std::chrono::steady_clock::now() > give_up) return failure(why);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

SingleInstance::SingleInstance(int listen_fd)
    : listen_fd_(listen_fd), stop_fd_(::eventfd(0, EFD_CLOEXEC)), thread_([this] { listen_loop(); }) {}

SingleInstance::~SingleInstance() {
    release();
    if (stop_fd_ >= 0) ::close(stop_fd_);
}

void SingleInstance::release() {
    if (thread_.joinable()) {
        const std::uint64_t one = 1;
        (void)!::write(stop_fd_, &one, sizeof one);
        thread_.join();
    }
    if (listen_fd_ >= 0) {
        ::close(listen_fd_);
        listen_fd_ = -1;
    }
}

void SingleInstance::on_second_start(Handler handler) {
    std::vector<SecondStart> waiting;
    {
        std::lock_guard lock(mutex_);
        handler_ = handler;
        waiting.swap(waiting_);
    }
    for (auto& start : waiting) handler(std::move(start));
}

void SingleInstance::listen_loop() {
    for (;;) {
        pollfd fds[2] = {{listen_fd_, POLLIN, 0}, {stop_fd_, POLLIN, 0}};
        const int ready = ::poll(fds, 2, -1);
        if (ready < 0 && errno == EINTR) continue;
        if (ready < 0 || (fds[1].revents & POLLIN) != 0) return;
        if ((fds[0].revents & POLLIN) == 0) continue;
        const int connection = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection < 0) continue;
        serve(connection);
        ::close(connection);
    }
}

void SingleInstance::serve(int connection) {
    // Only a start of the same user may steer this program.
    ucred peer{};
    socklen_t length = sizeof peer;
    if (::getsockopt(connection, SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0 || peer.uid != ::getuid())
        return;
    set_timeouts(connection);
    std::string bytes;
    if (!read_all(connection, bytes)) return;
    auto start = decode(bytes);
    if (!start) return;
    Handler handler;
    {
        std::lock_guard lock(mutex_);
        if (handler_) {
            handler = handler_;
        } else {
            waiting_.push_back(*start);
        }
    }
    if (handler) handler(std::move(*start));
    write_all(connection, "ok");
}

}  // namespace quorvane_lib::framework
