#pragma once

// A bare HTTP/1.1 exchange over a loopback socket: the request goes out byte for byte as
// the test wrote it (its Host, its escapes), and the answer is read until the server closes.
// Header-only.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <map>
#include <stdexcept>
#include <string>
#include <string_view>

namespace quorvane_test {

struct RawResponse {
    int status = 0;
    std::map<std::string, std::string> headers;  // names lower-cased
    std::string body;

    std::string header(const std::string& lower_name) const {
        auto found = headers.find(lower_name);
        return found == headers.end() ? std::string() : found->second;
    }
};

// Connects to 127.0.0.1:port; -1 when that fails.
inline int connect_loopback(std::uint16_t port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

inline bool send_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t sent = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (sent <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(sent));
    }
    return true;
}

// Parses a whole answer: status line, headers, then everything after the blank line.
inline RawResponse parse_response(const std::string& raw) {
    RawResponse response;
    const auto end_of_head = raw.find("\r\n\r\n");
    if (raw.rfind("HTTP/1.", 0) != 0 || end_of_head == std::string::npos) throw std::runtime_error("no HTTP answer");
    response.status = std::stoi(raw.substr(9, 3));
    std::size_t line = raw.find("\r\n") + 2;
    while (line < end_of_head) {
        const auto next = raw.find("\r\n", line);
        const auto colon = raw.find(':', line);
        if (colon < next) {
            std::string name = raw.substr(line, colon - line);
            for (auto& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            std::string value = raw.substr(colon + 1, next - colon - 1);
            while (!value.empty() && value.front() == ' ') value.erase(0, 1);
            response.headers[name] = value;
        }
        line = next + 2;
    }
    response.body = raw.substr(end_of_head + 4);
    return response;
}

// Reads one whole answer from a connection that may stay open: its head, then as many bytes as its
// Content-Length says (none for an answer to HEAD). Throws when the connection ends first.
inline RawResponse read_answer(int fd, bool to_head = false) {
    std::string raw;
    char buffer[65536];
    auto fill = [&] {
        const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
        if (got <= 0) throw std::runtime_error("the connection ended inside an answer");
        raw.append(buffer, static_cast<std::size_t>(got));
    };
    while (raw.find("\r\n\r\n") == std::string::npos) fill();
    const std::size_t head_length = raw.find("\r\n\r\n") + 4;
    const std::string length = parse_response(raw).header("content-length");
    const std::size_t body = to_head || length.empty() ? 0 : std::stoul(length);
    while (raw.size() < head_length + body) fill();
    return parse_response(raw.substr(0, head_length + body));
}

// True when the peer closed the connection within `timeout` (after any bytes it sent).
inline bool closed_within(int fd, std::chrono::milliseconds timeout) {
    timeval limit{static_cast<time_t>(timeout.count() / 1000), static_cast<suseconds_t>(timeout.count() % 1000 * 1000)};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    char buffer[4096];
    ssize_t got;
    while ((got = ::recv(fd, buffer, sizeof buffer, 0)) > 0) {
    }
    return got == 0 || (got < 0 && errno == ECONNRESET);
}

// Sends `request` (which should ask for "Connection: close") and reads until the server closes.
inline RawResponse raw_exchange(std::uint16_t port, std::string_view request) {
    const int fd = connect_loopback(port);
    if (fd < 0) throw std::runtime_error("cannot connect to 127.0.0.1");
    std::string raw;
    if (send_all(fd, request)) {
        char buffer[65536];
        ssize_t got;
        while ((got = ::recv(fd, buffer, sizeof buffer, 0)) > 0) raw.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(fd);
    return parse_response(raw);
}

}  // namespace quorvane_test
