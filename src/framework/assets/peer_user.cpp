#include "framework/assets/peer_user.hpp"

#include <arpa/inet.h>
#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <utility>

#include "framework/unique_fd.hpp"

namespace quorvane_lib::framework::assets {

namespace {

// The index the kernel gives the loopback device in every network namespace.
constexpr std::uint32_t kLoopbackDevice = 1;

// An IPv6 socket may connect to the IPv4 loopback address in its mapped form (::ffff:127.0.0.1);
// the connection is then IPv4 on our side, while the peer's socket and what is said of it keep
// the IPv6 form.
constexpr std::uint32_t kMappedMarker = 0x0000ffff;

// Whether `words`, an address as the kernel writes it for a socket of `family`, is the IPv4 address
// `address` (both in network order), in either form.
bool names_address(std::uint8_t family, const std::uint32_t (&words)[4], std::uint32_t address) {
    if (family == AF_INET) return words[0] == address;
    return family == AF_INET6 && words[0] == 0 && words[1] == 0 && words[2] == htonl(kMappedMarker) &&
           words[3] == address;
}

}  // namespace

std::optional<uid_t> peer_user_by_sock_diag(const LoopbackConnection& connection) {
    const UniqueFd diag(::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG));
    if (diag.get() < 0) return std::nullopt;

    // One socket by its exact addresses, not a dump of them all: the peer's socket, whose own
    // end is the address the connection came from. Without a cookie the kernel checks none.
    struct {
        nlmsghdr header;
        inet_diag_req_v2 request;
    } question{};
    question.header.nlmsg_len = sizeof question;
    question.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
    question.header.nlmsg_flags = NLM_F_REQUEST;
    question.request.sdiag_family = AF_INET;
    question.request.sdiag_protocol = IPPROTO_TCP;
    question.request.idiag_states = ~0u;
    inet_diag_sockid& id = question.request.id;
    id.idiag_src[0] = connection.peer.sin_addr.s_addr;
    id.idiag_sport = connection.peer.sin_port;
    id.idiag_dst[0] = connection.local.sin_addr.s_addr;
    id.idiag_dport = connection.local.sin_port;
    // A socket its owner bound to a device is found only when the question names that device, and
    // anyone may bind a socket to the loopback device, the one a loopback connection comes through.
    // Naming it still finds the sockets bound to no device.
    id.idiag_if = kLoopbackDevice;
    id.idiag_cookie[0] = INET_DIAG_NOCOOKIE;
    id.idiag_cookie[1] = INET_DIAG_NOCOOKIE;
    sockaddr_nl kernel{};
    kernel.nl_family = AF_NETLINK;
    if (::sendto(diag.get(), &question, sizeof question, 0, reinterpret_cast<const sockaddr*>(&kernel),
                 sizeof kernel) != static_cast<ssize_t>(sizeof question)) {
        return std::nullopt;
    }

    // The kernel queues its answer before the send returns, so there is nothing to wait for; a
    // sandbox that only pretends to speak this protocol must not hold up the caller either.
    alignas(nlmsghdr) char reply[4096];
    ssize_t got;
    do {
        got = ::recv(diag.get(), reply, sizeof reply, MSG_DONTWAIT);
    } while (got < 0 && errno == EINTR);
    // An error (ENOENT among them, see loopback_peer_user) or anything but the one socket asked
    // for names no one.
    if (got < static_cast<ssize_t>(sizeof(nlmsghdr))) return std::nullopt;
    const auto* header = reinterpret_cast<const nlmsghdr*>(reply);
    if (header->nlmsg_len > static_cast<std::size_t>(got) || header->nlmsg_type != SOCK_DIAG_BY_FAMILY ||
        header->nlmsg_len < NLMSG_LENGTH(sizeof(inet_diag_msg))) {
        return std::nullopt;
    }
    const auto* found = reinterpret_cast<const inet_diag_msg*>(reply + NLMSG_HDRLEN);
    if (!names_address(found->idiag_family, found->id.idiag_src, connection.peer.sin_addr.s_addr) ||
        !names_address(found->idiag_family, found->id.idiag_dst, connection.local.sin_addr.s_addr) ||
        found->id.idiag_sport != id.idiag_sport || found->id.idiag_dport != id.idiag_dport) {
        return std::nullopt;
    }
    return static_cast<uid_t>(found->idiag_uid);
}

namespace {

// The table is read with plain reads: this runs on the server's accepting thread, also when the
// process has run out of descriptors, and then simply finds nothing.
std::string whole_table(const char* table) {
    std::string text;
    const UniqueFd file(::open(table, O_RDONLY | O_CLOEXEC));
    if (file.get() < 0) return text;
    char chunk[16 * 1024];
    for (;;) {
        const ssize_t got = ::read(file.get(), chunk, sizeof chunk);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return text;
        text.append(chunk, static_cast<std::size_t>(got));
    }
}

// Each line of /proc/net/tcp after the title reads "sl: local remote state queues timer retransmits
// uid ...", an address as the hexadecimal of its four bytes in memory order and a port as a
// hexadecimal number. /proc/net/tcp6, which lists the IPv6 sockets, writes an address as four such
// groups.
std::optional<uid_t> owner_in_table(const char* table, std::uint8_t family, const LoopbackConnection& connection) {
    const std::string text = whole_table(table);
    std::string_view rest = text;
    bool title = true;
    while (!rest.empty()) {
        const auto end = rest.find('\n');
        const std::string line(rest.substr(0, end));
        rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 1);
        if (std::exchange(title, false)) continue;
        std::uint32_t local[4] = {}, remote[4] = {};
        unsigned local_port = 0, remote_port = 0, user = 0;
        const bool read =
            family == AF_INET
                ? std::sscanf(line.c_str(), " %*u: %8X:%4X %8X:%4X %*X %*X:%*X %*X:%*X %*X %u", &local[0], &local_port,
                              &remote[0], &remote_port, &user) == 5
                : std::sscanf(line.c_str(), " %*u: %8X%8X%8X%8X:%4X %8X%8X%8X%8X:%4X %*X %*X:%*X %*X:%*X %*X %u",
                              &local[0], &local[1], &local[2], &local[3], &local_port, &remote[0], &remote[1],
                              &remote[2], &remote[3], &remote_port, &user) == 11;
        if (read && names_address(family, local, connection.peer.sin_addr.s_addr) &&
            local_port == ntohs(connection.peer.sin_port) &&
            names_address(family, remote, connection.local.sin_addr.s_addr) &&
            remote_port == ntohs(connection.local.sin_port)) {
            return static_cast<uid_t>(user);
        }
    }
    return std::nullopt;
}

}  // namespace

std::optional<uid_t> peer_user_by_tcp_table(const LoopbackConnection& connection) {
    if (auto owner = owner_in_table("/proc/net/tcp", AF_INET, connection)) return owner;
    return owner_in_table("/proc/net/tcp6", AF_INET6, connection);
}

// "No such socket" from the diagnostics does not mean the peer has gone: a kernel without their
// handler for TCP (a module not loaded, one left out) says the same of every socket. So that
// answer, like any other that names no one, is checked against the TCP tables, which list every
// socket there is; only a socket missing from both is taken for gone.
std::optional<uid_t> loopback_peer_user(const LoopbackConnection& connection, PeerLookup diagnostics,
                                        PeerLookup tables) {
    if (auto owner = diagnostics(connection)) return owner;
    return tables(connection);
}

}  // namespace quorvane_lib::framework::assets
