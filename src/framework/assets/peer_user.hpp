#pragma once

// Who is on the other end of a TCP connection over IPv4 loopback: the user that owns the
// peer's socket. Both ends live in this machine's kernel, which knows the peer socket by the
// connection's addresses, so no byte from the peer is needed to tell. Kept apart from the
// HTTP library: a connection is known by its two addresses.

#include <netinet/in.h>
#include <sys/types.h>

#include <optional>

namespace quorvane_lib::framework::assets {

// The connection as seen from our accepted socket: `peer` is the address it came from,
// `local` the address it reached.
struct LoopbackConnection {
    sockaddr_in peer;
    sockaddr_in local;
};

// The two ways of asking, visible for the tests. Each names the owner, or none when it cannot
// tell or finds no socket with those addresses.
std::optional<uid_t> peer_user_by_sock_diag(const LoopbackConnection& connection);
std::optional<uid_t> peer_user_by_tcp_table(const LoopbackConnection& connection);
using PeerLookup = std::optional<uid_t> (*)(const LoopbackConnection& connection);

// The owner of the peer's socket, as the kernel's socket diagnostics name it, or else its TCP
// tables (slower: a text line per socket on the machine), for sandboxes and kernels where the first
// names no one. The peer's socket may be bound to the loopback device, or be an IPv6 socket
// connected to the IPv4 address in its mapped form (::ffff:127.0.0.1).
// None when neither names one: neither answers, or no socket with those addresses is left (the
// peer closed it). It blocks on nothing but the kernel. The tests put lookups of their own in.
std::optional<uid_t> loopback_peer_user(const LoopbackConnection& connection,
                                        PeerLookup diagnostics = &peer_user_by_sock_diag,
                                        PeerLookup tables = &peer_user_by_tcp_table);

}  // namespace quorvane_lib::framework::assets
