#include <gtest/gtest.h>

#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "framework/asset_scope.hpp"
#include "framework/assets/asset_server.hpp"
#include "library/probe/content_type.hpp"
#include "support/foreign_socket.hpp"
#include "support/raw_http.hpp"
#include "support/temp_dir.hpp"

// What a connection may cost the asset server: bounded connections, idle timeouts, a deadline
// for every request head, no request bodies, one slow file holding up only itself, and no
// descriptor leaking into children. Small limits keep the tests quick; the program's own are larger.

namespace quorvane_lib::framework::assets {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr unsigned kCap = 32;
constexpr auto kIdle = 2s;

// Reads one status line, or 0 when the connection closed or timed out first.
int read_status(int fd, std::chrono::seconds timeout) {
    timeval limit{static_cast<time_t>(timeout.count()), 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    std::string head;
    char buffer[4096];
    while (head.find("\r\n") == std::string::npos) {
        const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
        if (got <= 0) return 0;
        head.append(buffer, static_cast<std::size_t>(got));
    }
    return head.rfind("HTTP/1.", 0) == 0 ? std::stoi(head.substr(9, 3)) : 0;
}

long status_kib(const char* field) {
    std::ifstream status("/proc/self/status");
    const std::string key = std::string(field) + ":";
    for (std::string line; std::getline(status, line);) {
        if (line.rfind(key, 0) == 0) return std::stol(line.substr(key.size()));
    }
    return -1;
}

// What this process has open: descriptor number and what it points at.
std::vector<std::pair<int, std::string>> open_descriptors() {
    std::vector<std::pair<int, std::string>> found;
    for (const auto& entry : fs::directory_iterator("/proc/self/fd")) {
        std::error_code error;
        auto target = fs::read_symlink(entry.path(), error);
        if (!error) found.emplace_back(std::stoi(entry.path().filename().string()), target.string());
    }
    return found;
}

// The status of `request` sent to `port` again and again until it is 200 or `end` has come: a
// connection closed at the cap is no answer yet. 0 when none came.
int status_once_let_in(std::uint16_t port, const std::string& request, Clock::time_point end) {
    int status = 0;
    while (status != 200 && Clock::now() < end) {
        try {
            status = quorvane_test::raw_exchange(port, request).status;
        } catch (const std::exception&) {  // closed at the cap: not yet
            std::this_thread::sleep_for(20ms);
        }
    }
    return status;
}

class AssetServerLimitsTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (int i = 0; i < 20; ++i) root.write("Pics/" + std::to_string(i) + ".jpg", "\xFF\xD8\xFF picture");
        root.write("Pics/held.slow", "held");
        scope.allow_directory(root.path() / "Pics");
        ASSERT_TRUE(server.start());
        base = server.base_url();
    }

    std::string target(std::string_view name) const {
        return base.substr(server.origin().size()) + (root.path() / "Pics" / name).string();
    }
    std::string host() const { return "127.0.0.1:" + std::to_string(server.port()); }
    std::string get_head(std::string_view name, std::string_view extra = "") const {
        return "GET " + target(name) + " HTTP/1.1\r\nHost: " + host() + "\r\n" + std::string(extra) + "\r\n";
    }
    int get_status(std::string_view name) const {
        return quorvane_test::raw_exchange(server.port(), get_head(name, "Connection: close\r\n")).status;
    }
    // Once a flood ends, the server takes a moment to see its connections close; within a
    // second of that a request is answered.
    void expect_served_within_a_second() const {
        EXPECT_EQ(status_once_let_in(server.port(), get_head("0.jpg", "Connection: close\r\n"), Clock::now() + 1s), 200);
    }

    // The stand-in for a file on a slow share: the type sniff of a ".slow" file blocks. It runs
    // on the request's thread right after the file is opened and its first bytes are read, the
    // same place every later read of that file happens, so what it holds up is what a slow
    // read would hold up.
    ContentTypeHook hook = [](std::span<const std::uint8_t> head, std::string_view extension) {
        if (extension == "slow") std::this_thread::sleep_for(5s);
        return library::probe::asset_content_type(head, extension);
    };
    quorvane_test::TempDir root;
    AssetScope scope;
    AssetServer server{scope, hook, "", ConnectionLimits{kCap, kIdle}};
    std::string base;
};

TEST_F(AssetServerLimitsTest, AFloodBeyondTheCapIsShedAndServingResumesAtOnce) {
    std::vector<int> flood;
    for (unsigned i = 0; i < 4 * kCap; ++i) {
        const int fd = quorvane_test::connect_loopback(server.port());
        ASSERT_GE(fd, 0);
        flood.push_back(fd);
    }
    // The connections past the cap are closed by the server without a word.
    EXPECT_TRUE(quorvane_test::closed_within(flood.back(), 2s));
    for (int fd : flood) ::close(fd);
    expect_served_within_a_second();
}

// Connections that ended while the server was full must not count against the first one
// that comes after them: the server learns of their end when it happens, not on the next
// connection, which it would then find still over the cap.
TEST_F(AssetServerLimitsTest, AConnectionAfterAFloodHasEndedIsServedAtOnce) {
    std::vector<int> flood;
    for (unsigned i = 0; i < kCap; ++i) {
        const int fd = quorvane_test::connect_loopback(server.port());
        ASSERT_GE(fd, 0);
        flood.push_back(fd);
    }
    std::this_thread::sleep_for(200ms);  // every one has its thread
    for (int fd : flood) ::close(fd);
    std::this_thread::sleep_for(500ms);
    EXPECT_EQ(get_status("0.jpg"), 200);
}

// The process runs out of descriptors before the server reaches its cap: the server must
// keep accepting once descriptors are free again.
TEST_F(AssetServerLimitsTest, RunningOutOfDescriptorsDoesNotStopTheServer) {
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
    rlimit tight = saved;
    tight.rlim_cur = open_descriptors().size() + 24;
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &tight), 0);
    std::vector<int> flood;
    for (int i = 0; i < 64; ++i) {
        const int fd = quorvane_test::connect_loopback(server.port());
        if (fd >= 0) flood.push_back(fd);
    }
    std::this_thread::sleep_for(200ms);  // the server meets its accept failures
    for (int fd : flood) ::close(fd);
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &saved), 0);
    expect_served_within_a_second();
}

// Another user's connections are closed as they are accepted: not one gets an answer, even with the
// token, and however many there are they hold no place under the cap.
TEST_F(AssetServerLimitsTest, AnotherUsersConnectionsAreClosedAtOnce) {
    if (!quorvane_test::can_be_another_user()) {
        GTEST_SKIP() << "only root can make a socket of another user; PeerUser's tests cover the lookup";
    }
    const auto foreign = quorvane_test::connect_loopback_as(quorvane_test::kNobody, server.port(), 2 * kCap);
    ASSERT_EQ(foreign.size(), 2 * kCap);
    expect_served_within_a_second();
    for (int fd : foreign) {
        const auto start = Clock::now();
        quorvane_test::send_all(fd, get_head("0.jpg"));
        EXPECT_EQ(read_status(fd, 1s), 0) << "answered";
        EXPECT_TRUE(quorvane_test::closed_within(fd, 1s));
        EXPECT_LT(Clock::now() - start, kIdle / 2) << "closed by the idle timeout, not at once";
        ::close(fd);
    }
}

TEST_F(AssetServerLimitsTest, IdleConnectionsAreClosedAfterTheTimeout) {
    const struct {
        const char* what;
        std::string sent;
    } cases[] = {
        {"nothing sent", ""},
        {"half a request head", "GET " + target("0.jpg") + " HTTP/1.1\r\nHost: "},
        {"after an answered request", get_head("0.jpg")},
    };
    for (const auto& c : cases) {
        const int fd = quorvane_test::connect_loopback(server.port());
        ASSERT_GE(fd, 0);
        ASSERT_TRUE(quorvane_test::send_all(fd, c.sent));
        const auto start = Clock::now();
        EXPECT_TRUE(quorvane_test::closed_within(fd, 10s)) << c.what;
        EXPECT_GE(Clock::now() - start, kIdle - 1s) << c.what;
        ::close(fd);
    }
}

// A body is refused at the request's head whatever else is wrong with it, its bytes are
// never kept, and the connection closes.
TEST_F(AssetServerLimitsTest, RequestBodiesAreRefusedWithoutBeingRead) {
    constexpr std::size_t kBody = 100u << 20;
    const struct {
        const char* what;
        std::string head;
        int status;
    } cases[] = {
        {"announced length, no token, wrong Host",
         "POST /x HTTP/1.1\r\nHost: evil.example\r\nContent-Length: " + std::to_string(kBody) + "\r\n\r\n", 413},
        {"announced length on a good GET", get_head("0.jpg", "Content-Length: " + std::to_string(kBody) + "\r\n"), 413},
        {"chunked body", "POST /x HTTP/1.1\r\nHost: " + host() + "\r\nTransfer-Encoding: chunked\r\n\r\n", 400},
        // Framing read from the first length alone would take the body for a next request.
        {"a zero length and then the real one",
         get_head("0.jpg", "Content-Length: 0\r\nContent-Length: " + std::to_string(kBody) + "\r\n"), 400},
    };
    const std::string chunk(1u << 20, 'b');
    for (const auto& c : cases) {
        const long peak_before = status_kib("VmHWM");
        const int fd = quorvane_test::connect_loopback(server.port());
        ASSERT_GE(fd, 0);
        ASSERT_TRUE(quorvane_test::send_all(fd, c.head));
        timeval send_limit{3, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &send_limit, sizeof send_limit);
        // Keep sending until the server hangs up or stops reading; it must not take it all in.
        std::size_t sent = 0;
        while (sent < kBody && quorvane_test::send_all(fd, chunk)) sent += chunk.size();
        EXPECT_EQ(read_status(fd, 5s), c.status) << c.what;
        EXPECT_TRUE(quorvane_test::closed_within(fd, 5s)) << c.what;
        ::close(fd);
        EXPECT_LT(status_kib("VmHWM") - peak_before, 8 * 1024) << c.what;
    }
    // A head far larger than any real one is refused the same way.
    const int fd = quorvane_test::connect_loopback(server.port());
    ASSERT_GE(fd, 0);
    quorvane_test::send_all(fd, get_head("0.jpg", "X-Padding: " + std::string(1u << 20, 'p') + "\r\n"));
    const int status = read_status(fd, 5s);
    EXPECT_TRUE(status == 0 || status >= 400) << status;
    EXPECT_TRUE(quorvane_test::closed_within(fd, 5s));
    ::close(fd);
    EXPECT_EQ(get_status("0.jpg"), 200);
}

TEST_F(AssetServerLimitsTest, ASlowFileHoldsUpOnlyItsOwnRequest) {
    const int held = quorvane_test::connect_loopback(server.port());
    ASSERT_GE(held, 0);
    const auto held_since = Clock::now();
    ASSERT_TRUE(quorvane_test::send_all(held, get_head("held.slow", "Connection: close\r\n")));
    std::this_thread::sleep_for(100ms);  // the held request is in its read
    // All twenty answered before the held file's five seconds are up: none waited for it. (No bound
    // per request: on a loaded machine one answer alone can take most of a second.)
    for (int i = 0; i < 20; ++i) EXPECT_EQ(get_status(std::to_string(i) + ".jpg"), 200) << i;
    EXPECT_LT(Clock::now() - held_since, 4s) << "the other files waited for the held one";
    EXPECT_EQ(read_status(held, 10s), 200);
    ::close(held);
}

TEST_F(AssetServerLimitsTest, AChildProcessInheritsNoneOfTheServersDescriptors) {
    std::set<std::string> before;
    for (const auto& [fd, what] : open_descriptors()) before.insert(what);
    server.stop();
    ASSERT_TRUE(server.start());
    base = server.base_url();
    // A connection the server holds, and one of its files being sent.
    const int client = quorvane_test::connect_loopback(server.port());
    ASSERT_GE(client, 0);
    root.write("Pics/big.bin", std::string(8u << 20, 'x'));
    ASSERT_TRUE(quorvane_test::send_all(client, get_head("big.bin")));
    ASSERT_EQ(read_status(client, 5s), 200);

    std::set<std::string> servers;
    for (const auto& [fd, what] : open_descriptors()) {
        if (fd != client && !before.count(what)) servers.insert(what);
    }
    ASSERT_FALSE(servers.empty());
    EXPECT_TRUE(servers.count((root.path() / "Pics/big.bin").string())) << "the file being sent is open";

    FILE* child = ::popen("for f in /proc/$$/fd/*; do readlink \"$f\"; done", "re");
    ASSERT_NE(child, nullptr);
    std::string inherited;
    char line[4096];
    while (std::fgets(line, sizeof line, child) != nullptr) inherited += line;
    ::pclose(child);
    ASSERT_FALSE(inherited.empty());
    for (const auto& what : servers) EXPECT_EQ(inherited.find(what + "\n"), std::string::npos) << what;
    ::close(client);
}

std::size_t thread_count() {
    return static_cast<std::size_t>(std::distance(fs::directory_iterator("/proc/self/task"), fs::directory_iterator()));
}

// The connections a test closed leave no more threads and descriptors than `threads` and
// `descriptors`, once the server has had a moment to see them go.
void expect_nothing_left_beyond(std::size_t threads, std::size_t descriptors) {
    const auto end = Clock::now() + 2s;
    while ((thread_count() > threads || open_descriptors().size() > descriptors) && Clock::now() < end) {
        std::this_thread::sleep_for(50ms);
    }
    EXPECT_LE(thread_count(), threads);
    EXPECT_LE(open_descriptors().size(), descriptors);
}

// Sends one more byte every `every` (the idle timeout never fires) until the server closes the
// connection; answers how long that took, or none when it was still open after `limit`.
std::optional<Clock::duration> trickle_until_closed(int fd, std::chrono::milliseconds every, Clock::duration limit) {
    const auto start = Clock::now();
    while (Clock::now() - start < limit) {
        if (!quorvane_test::send_all(fd, "a")) return Clock::now() - start;
        pollfd watched{fd, POLLIN, 0};
        if (::poll(&watched, 1, static_cast<int>(every.count())) > 0) {
            char buffer[4096];
            const ssize_t got = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
            if (got == 0 || (got < 0 && errno != EAGAIN && errno != EWOULDBLOCK)) return Clock::now() - start;
        }
    }
    return std::nullopt;
}

// The program's cap on connections with a short head deadline, shorter than the idle timeout, so
// that a client trickling bytes faster than the idle timeout meets the deadline first.
class AssetServerHeadDeadlineTest : public AssetServerLimitsTest {
protected:
    static constexpr unsigned kFullCap = 256;
    static constexpr auto kHead = 1s;
    static constexpr auto kTrickle = 300ms;
    AssetServer trickled{scope, hook, "", ConnectionLimits{kFullCap, kIdle, kHead}};

    void SetUp() override {
        AssetServerLimitsTest::SetUp();
        ASSERT_TRUE(trickled.start());
    }
    std::string trickled_head(std::string_view name) const {
        const std::string trickled_base = trickled.base_url();
        return "GET " + trickled_base.substr(trickled.origin().size()) + (root.path() / "Pics" / name).string() +
               " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(trickled.port()) + "\r\n";
    }
};

// Clients that hold every connection by sending a byte at a time, each well inside the idle
// timeout, lose them at the head deadline: a page's request is answered soon after it.
TEST_F(AssetServerHeadDeadlineTest, TricklingClientsCannotHoldEveryConnection) {
    const auto threads_before = thread_count();
    const auto descriptors_before = open_descriptors().size();
    // The server takes each connection in after it was made here, and its deadline runs from then:
    // until a head deadline after this moment the whole flood is still open, however long making
    // it took on a loaded machine.
    const auto first_connected = Clock::now();
    std::vector<int> trickling;
    for (unsigned i = 0; i < kFullCap; ++i) {
        const int fd = quorvane_test::connect_loopback(trickled.port());
        ASSERT_GE(fd, 0);
        ASSERT_TRUE(quorvane_test::send_all(fd, "G"));
        trickling.push_back(fd);
    }
    const auto start = Clock::now();
    std::atomic<bool> done{false};
    std::thread trickler([&] {
        while (!done) {
            for (int fd : trickling) quorvane_test::send_all(fd, "E");
            std::this_thread::sleep_for(kTrickle);
        }
    });
    {
        // The flood holds the cap: a newcomer is closed without an answer. (The server takes
        // connections in the order they came, so it has the whole flood before the newcomer.) Only
        // an answer back before any deadline could pass shows that; a later one may have found a
        // connection just cut.
        const int fd = quorvane_test::connect_loopback(trickled.port());
        ASSERT_GE(fd, 0);
        quorvane_test::send_all(fd, trickled_head("0.jpg") + "\r\n");
        const int newcomer = read_status(fd, 1s);
        if (Clock::now() < first_connected + kHead) {
            EXPECT_EQ(newcomer, 0) << "answered while the flood held the cap";
        }
        ::close(fd);
    }
    const int status =
        status_once_let_in(trickled.port(), trickled_head("0.jpg") + "Connection: close\r\n\r\n", start + kHead + 3s);
    const auto waited = Clock::now() - first_connected;
    done = true;
    trickler.join();
    EXPECT_EQ(status, 200) << "a page's request waited past the head deadline";
    EXPECT_GE(waited, kHead - 200ms) << "the trickling heads were cut before their deadline";
    if (status == 200) {
        for (int fd : trickling) EXPECT_TRUE(quorvane_test::closed_within(fd, 2s));
    }
    for (int fd : trickling) ::close(fd);
    expect_nothing_left_beyond(threads_before, descriptors_before);
}

// Clients without the token that each have a request refused and then trickle their next head hold
// no connection: the refusal ends it. Were it kept, each refusal would grant the next head the idle
// time on top of its deadline, and a page's request would wait all that time to be let in.
TEST_F(AssetServerHeadDeadlineTest, RefusedRequestsBuyNoTimeForTheNextHead) {
    constexpr auto kLongIdle = 10s;
    AssetServer patient{scope, hook, "", ConnectionLimits{kFullCap, kLongIdle, kHead}};
    ASSERT_TRUE(patient.start());
    const std::string ours = "127.0.0.1:" + std::to_string(patient.port());
    const std::string patient_base = patient.base_url();
    const std::string good = patient_base.substr(patient.origin().size()) + (root.path() / "Pics/0.jpg").string();
    const auto threads_before = thread_count();
    const auto descriptors_before = open_descriptors().size();

    std::vector<int> refused;
    for (unsigned i = 0; i < kFullCap; ++i) {
        const int fd = quorvane_test::connect_loopback(patient.port());
        ASSERT_GE(fd, 0);
        refused.push_back(fd);
        const bool by_host = i % 2 == 1;
        const std::string head = by_host ? "GET " + good + " HTTP/1.1\r\nHost: evil.example\r\n\r\n"
                                         : "GET " + (root.path() / "Pics/0.jpg").string() + " HTTP/1.1\r\nHost: " +
                                               ours + "\r\n\r\n";
        ASSERT_TRUE(quorvane_test::send_all(fd, head));
        ASSERT_EQ(read_status(fd, 5s), by_host ? 403 : 404) << i;
    }
    const auto start = Clock::now();
    std::atomic<bool> done{false};
    std::thread trickler([&] {
        while (!done) {
            for (int fd : refused) quorvane_test::send_all(fd, "G");
            std::this_thread::sleep_for(1s);
        }
    });
    const int status = status_once_let_in(
        patient.port(), "GET " + good + " HTTP/1.1\r\nHost: " + ours + "\r\nConnection: close\r\n\r\n", start + kHead + 2s);
    done = true;
    trickler.join();
    EXPECT_EQ(status, 200) << "a page's request waited past the head deadline";
    if (status == 200) {
        for (int fd : refused) EXPECT_TRUE(quorvane_test::closed_within(fd, 2s));
    }
    for (int fd : refused) ::close(fd);
    expect_nothing_left_beyond(threads_before, descriptors_before);
}

// Each head has its deadline, the first from the connection's start and any later one however late
// it starts; a kept-alive connection may still wait between its requests as long as the idle
// timeout allows.
TEST_F(AssetServerHeadDeadlineTest, EveryHeadIsBoundedAndKeptAliveConnectionsMayPause) {
    const struct {
        const char* what;
        std::string sent;     // before the trickle starts
        Clock::duration least;  // the connection lasts at least this long
        Clock::duration most;
    } cases[] = {
        {"a trickle from the first byte", "G", kHead - 200ms, kHead + 2s},
        {"a head all but done", trickled_head("0.jpg") + "X-Padding: ", kHead - 200ms, kHead + 2s},
        // The next head may begin as late as the idle timeout allows, and then has its own time.
        {"a trickle after an answered request", trickled_head("0.jpg") + "\r\n", kHead - 200ms, kIdle + kHead + 2s},
    };
    for (const auto& c : cases) {
        const int fd = quorvane_test::connect_loopback(trickled.port());
        ASSERT_GE(fd, 0);
        ASSERT_TRUE(quorvane_test::send_all(fd, c.sent));
        const auto lasted = trickle_until_closed(fd, kTrickle, 10s);
        ASSERT_TRUE(lasted.has_value()) << c.what << ": still open after 10 s";
        EXPECT_GE(*lasted, c.least) << c.what;
        EXPECT_LE(*lasted, c.most) << c.what;
        ::close(fd);
    }

    // Pauses longer than the head deadline but inside the idle timeout keep the connection.
    const int fd = quorvane_test::connect_loopback(trickled.port());
    ASSERT_GE(fd, 0);
    timeval limit{5, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    for (int i = 0; i < 2; ++i) {
        if (i > 0) std::this_thread::sleep_for(kHead + 500ms);
        ASSERT_TRUE(quorvane_test::send_all(fd, trickled_head(std::to_string(i) + ".jpg") + "\r\n"));
        // The whole answer, so that the next one starts at the front of the stream.
        EXPECT_EQ(quorvane_test::read_answer(fd).status, 200) << "request " << i;
    }
    ::close(fd);
}

}  // namespace
}  // namespace quorvane_lib::framework::assets
