#pragma once

// Loopback TCP connections whose sockets belong to another user: a child process becomes that
// user, makes the sockets and hands them over, then exits; this process connects them. The owner
// of a socket is fixed when it is made, so they stay the other user's here. Only root can be
// another user: without that there are none. Each way a client of any user can reach 127.0.0.1
// is at hand, since a server that looks at who is on the other end must know each. Header-only.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "support/another_user.hpp"

namespace quorvane_test {

// How a client reaches 127.0.0.1: the plain way, from an IPv6 socket through the mapped address
// ::ffff:127.0.0.1, or from a socket bound to the loopback device first (which any user may do).
enum class LoopbackRoute { Plain, MappedIpv6, BoundToLoopback };

inline constexpr struct {
    const char* what;
    LoopbackRoute route;
} kLoopbackRoutes[] = {
    {"plain", LoopbackRoute::Plain},
    {"IPv6 socket to the mapped address", LoopbackRoute::MappedIpv6},
    {"socket bound to the loopback device", LoopbackRoute::BoundToLoopback},
};

inline int family_of(LoopbackRoute route) { return route == LoopbackRoute::MappedIpv6 ? AF_INET6 : AF_INET; }

// Connects `fd`, a TCP socket of family_of(route), to 127.0.0.1:port by `route`.
inline bool connect_by(LoopbackRoute route, int fd, std::uint16_t port) {
    if (route == LoopbackRoute::MappedIpv6) {
        sockaddr_in6 address{};
        address.sin6_family = AF_INET6;
        address.sin6_port = htons(port);
        ::inet_pton(AF_INET6, "::ffff:127.0.0.1", &address.sin6_addr);
        return ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    }
    if (route == LoopbackRoute::BoundToLoopback) {
        static constexpr char kLoopback[] = "lo";
        if (::setsockopt(fd, SOL_SOCKET, SO_BINDTODEVICE, kLoopback, sizeof kLoopback) != 0) return false;
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
}

// A connection of this process's user to 127.0.0.1:port by `route`; -1 when that fails.
inline int connect_loopback_by(LoopbackRoute route, std::uint16_t port) {
    const int fd = ::socket(family_of(route), SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0 || connect_by(route, fd, port)) return fd;
    ::close(fd);
    return -1;
}

// `count` TCP sockets of `family` made by `user`, not yet connected; fewer when they cannot be had.
inline std::vector<int> sockets_of_user(uid_t user, std::size_t count, int family = AF_INET) {
    std::vector<int> received;
    if (!can_be_another_user()) return received;
    int pair[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) return received;
    char byte = 's';
    iovec part{&byte, 1};
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
    msghdr message{};
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    const pid_t child = ::fork();
    if (child == 0) {
        // Only plain system calls between fork and exit.
        if (::setresgid(user, user, user) != 0 || ::setresuid(user, user, user) != 0) ::_exit(1);
        for (std::size_t i = 0; i < count; ++i) {
            const int made = ::socket(family, SOCK_STREAM, 0);
            if (made < 0) ::_exit(1);
            cmsghdr* header = CMSG_FIRSTHDR(&message);
            header->cmsg_level = SOL_SOCKET;
            header->cmsg_type = SCM_RIGHTS;
            header->cmsg_len = CMSG_LEN(sizeof(int));
            std::memcpy(CMSG_DATA(header), &made, sizeof made);
            if (::sendmsg(pair[1], &message, 0) != 1) ::_exit(1);
            ::close(made);
        }
        ::_exit(0);
    }
    ::close(pair[1]);
    if (child > 0) {
        while (received.size() < count) {
            message.msg_controllen = sizeof control;  // the last answer shortened it
            if (::recvmsg(pair[0], &message, MSG_CMSG_CLOEXEC) != 1) break;
            const cmsghdr* header = CMSG_FIRSTHDR(&message);
            if (header == nullptr || header->cmsg_type != SCM_RIGHTS) break;
            int fd;
            std::memcpy(&fd, CMSG_DATA(header), sizeof fd);
            received.push_back(fd);
        }
        ::waitpid(child, nullptr, 0);
    }
    ::close(pair[0]);
    return received;
}

// `count` connections to 127.0.0.1:port by `route` from sockets of `user`; fewer when they cannot be had.
inline std::vector<int> connect_loopback_as(uid_t user, std::uint16_t port, std::size_t count = 1,
                                            LoopbackRoute route = LoopbackRoute::Plain) {
    std::vector<int> connected;
    for (const int fd : sockets_of_user(user, count, family_of(route))) {
        if (connect_by(route, fd, port)) {
            connected.push_back(fd);
        } else {
            ::close(fd);
        }
    }
    return connected;
}

}  // namespace quorvane_test
