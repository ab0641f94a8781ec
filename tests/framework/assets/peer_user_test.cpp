#include "framework/assets/peer_user.hpp"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <optional>

#include "framework/unique_fd.hpp"
#include "support/foreign_socket.hpp"
#include "support/raw_http.hpp"

namespace quorvane_lib::framework::assets {
namespace {

// A listening socket on 127.0.0.1 and the connections it accepts, seen from the accepting end
// as the server sees them.
class Listener {
  public:
    Listener() : fd_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (::bind(fd_.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
            ::listen(fd_.get(), 8) == 0 &&
            ::getsockname(fd_.get(), reinterpret_cast<sockaddr*>(&address), &length) == 0) {
            address_ = address;
        }
    }
    std::uint16_t port() const { return ntohs(address_.sin_port); }
    const sockaddr_in& address() const { return address_; }

    // Accepts the next connection; its addresses as the server sees them.
    std::optional<LoopbackConnection> accept() {
        LoopbackConnection connection{};
        socklen_t length = sizeof connection.peer;
        accepted_ = UniqueFd(
            ::accept4(fd_.get(), reinterpret_cast<sockaddr*>(&connection.peer), &length, SOCK_CLOEXEC));
        length = sizeof connection.local;
        if (accepted_.get() < 0 ||
            ::getsockname(accepted_.get(), reinterpret_cast<sockaddr*>(&connection.local), &length) != 0) {
            return std::nullopt;
        }
        return connection;
    }

  private:
    UniqueFd fd_;
    UniqueFd accepted_;
    sockaddr_in address_{};
};

// Socket diagnostics as a kernel without their TCP handler answers them: "no such socket", for
// every socket there is.
std::optional<uid_t> diagnostics_without_tcp(const LoopbackConnection&) { return std::nullopt; }

constexpr struct {
    const char* what;
    PeerLookup lookup;
} kLookups[] = {
    {"socket diagnostics", &peer_user_by_sock_diag},
    {"TCP table", &peer_user_by_tcp_table},
    {"either", [](const LoopbackConnection& connection) { return loopback_peer_user(connection); }},
    {"either, where the diagnostics know no TCP socket",
     [](const LoopbackConnection& connection) { return loopback_peer_user(connection, &diagnostics_without_tcp); }},
};

// However the client reached the loopback address: a lookup that misses a route lets whoever takes
// it pass for no one.
TEST(PeerUser, NamesThisProcessesUserForAConnectionMadeHere) {
    for (const auto& [route_name, route] : quorvane_test::kLoopbackRoutes) {
        Listener listener;
        ASSERT_NE(listener.port(), 0);
        const UniqueFd client(quorvane_test::connect_loopback_by(route, listener.port()));
        ASSERT_GE(client.get(), 0) << route_name;
        const auto connection = listener.accept();
        ASSERT_TRUE(connection) << route_name;
        for (const auto& way : kLookups) EXPECT_EQ(way.lookup(*connection), ::geteuid()) << way.what << ", " << route_name;
    }
}

// Our own end of that connection is this process's: the lookup must find the peer's socket by its
// addresses, not ours.
TEST(PeerUser, NamesTheOtherUserForTheirConnection) {
    if (!quorvane_test::can_be_another_user()) GTEST_SKIP() << "only root can make a socket of another user";
    for (const auto& [route_name, route] : quorvane_test::kLoopbackRoutes) {
        Listener listener;
        ASSERT_NE(listener.port(), 0);
        const auto clients = quorvane_test::connect_loopback_as(quorvane_test::kNobody, listener.port(), 1, route);
        ASSERT_EQ(clients.size(), 1u) << route_name;
        const UniqueFd client(clients.front());
        const auto connection = listener.accept();
        ASSERT_TRUE(connection) << route_name;
        for (const auto& way : kLookups) {
            EXPECT_EQ(way.lookup(*connection), quorvane_test::kNobody) << way.what << ", " << route_name;
        }
    }
}

TEST(PeerUser, NamesNoOneWhereNoSocketHasTheAddresses) {
    Listener listener;
    ASSERT_NE(listener.port(), 0);
    sockaddr_in nowhere = listener.address();
    nowhere.sin_port = htons(1);  // a privileged port no client connects from
    const LoopbackConnection connection{nowhere, listener.address()};
    for (const auto& way : kLookups) EXPECT_EQ(way.lookup(connection), std::nullopt) << way.what;
}

}  // namespace
}  // namespace quorvane_lib::framework::assets
