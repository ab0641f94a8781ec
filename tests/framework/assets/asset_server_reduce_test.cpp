// Reduced copies of photos through the real server: asked for with "?fit=", made only for a plain
// GET of a whole photo the scope allows, and the original in every other case.
#include <gtest/gtest.h>

#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <future>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "config/asset_scope.hpp"
#include "framework/asset_scope.hpp"
#include "framework/assets/asset_server.hpp"
#include "library/picture/reduced_jpeg.hpp"
#include "library/probe/content_type.hpp"
#include "support/jpeg_pictures.hpp"
#include "support/raw_http.hpp"
#include "support/temp_dir.hpp"

namespace quorvane_lib::framework::assets {
namespace {

namespace fs = std::filesystem;
namespace jpeg = quorvane_test::jpeg;

// Every answer on a connection, read until the server closes it (or 20 s pass) and split by their
// Content-Length.
std::vector<quorvane_test::RawResponse> answers_until_closed(int fd) {
    timeval limit{20, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    std::string raw;
    char buffer[65536];
    ssize_t got;
    while ((got = ::recv(fd, buffer, sizeof buffer, 0)) > 0) raw.append(buffer, static_cast<std::size_t>(got));
    std::vector<quorvane_test::RawResponse> answers;
    while (!raw.empty()) {
        const auto end_of_head = raw.find("\r\n\r\n");
        if (end_of_head == std::string::npos) break;
        auto answer = quorvane_test::parse_response(raw.substr(0, end_of_head + 4));
        const auto length = std::stoul(answer.header("content-length"));
        answer.body = raw.substr(end_of_head + 4, length);
        answers.push_back(std::move(answer));
        raw.erase(0, end_of_head + 4 + length);
    }
    return answers;
}

// Connections to `port` on this machine that their client has closed and the server has not yet:
// those whose requests the server may still be reading or answering, or has not even taken in.
std::size_t left_by_their_clients(std::uint16_t port) {
    std::ifstream table("/proc/net/tcp");
    std::string line;
    std::getline(table, line);  // the titles
    std::size_t count = 0;
    while (std::getline(table, line)) {
        unsigned local_port = 0, state = 0;
        if (std::sscanf(line.c_str(), " %*u: %*X:%X %*X:%*X %X", &local_port, &state) == 2 && local_port == port &&
            state == TCP_CLOSE_WAIT) {
            ++count;
        }
    }
    return count;
}

class AssetServerReduceTest : public ::testing::Test {
protected:
    void SetUp() override {
        photo = jpeg::encode(1600, 1200, [](int x, int y) {
            return jpeg::Rgb{static_cast<std::uint8_t>(x / 7), static_cast<std::uint8_t>(y / 5), 90};
        });
        root.write("Pics/photo.jpg", photo);
        root.write("Pics/cut.jpg", photo.substr(0, photo.size() / 2));
        root.write("Pics/b.png", std::string("\x89PNG\r\n\x1A\n", 8) + std::string(4000, 'p'));
        root.write("Pics2/photo.jpg", photo);
        scope.allow_directory(root / "Pics");
        ASSERT_TRUE(server.start());
        const std::string base = server.base_url();
        token = base.substr(base.rfind('/') + 1);
    }

    quorvane_test::RawResponse get(const fs::path& file, std::string_view query, std::string_view extra = "",
                                   std::string_view method = "GET") const {
        const std::string text = std::string(method) + " /" + token + file.string() + std::string(query) +
                                 " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(server.port()) +
                                 "\r\nConnection: close\r\n" + std::string(extra) + "\r\n";
        return quorvane_test::raw_exchange(server.port(), text);
    }

    std::string head_for(const fs::path& file, std::string_view query, bool last) const {
        return "GET /" + token + file.string() + std::string(query) + " HTTP/1.1\r\nHost: 127.0.0.1:" +
               std::to_string(server.port()) + "\r\n" + (last ? "Connection: close\r\n" : "") + "\r\n";
    }

    quorvane_test::TempDir root;
    fs::path home = root / "home";
    AssetScope scope{config::resolved_asset_scope({home / ".local/share/com.quorvane", home / ".local/share", home})};
    AssetServer server{scope, library::probe::asset_content_type, "app://page", ConnectionLimits{},
                       Reducer{library::picture::reducible_type, library::picture::reduced_jpeg}};
    std::string token;
    std::string photo;
};

TEST_F(AssetServerReduceTest, AFitAsksForAReducedPhoto) {
    const auto response = get(root / "Pics/photo.jpg", "?fit=256", "Origin: app://page\r\n");
    ASSERT_EQ(response.status, 200);
    EXPECT_EQ(response.header("content-type"), "image/jpeg");
    EXPECT_EQ(response.header("access-control-allow-origin"), "app://page");
    EXPECT_EQ(response.header("accept-ranges"), "");
    EXPECT_LT(response.body.size(), photo.size() / 4);
    const auto picture = jpeg::decode(response.body);
    ASSERT_TRUE(picture.has_value());
    EXPECT_EQ(picture->width, 400);
    EXPECT_EQ(picture->height, 300);
}

TEST_F(AssetServerReduceTest, EveryOtherRequestGetsTheOriginalOrItsRefusal) {
    struct Case {
        const char* what;
        fs::path file;
        std::string query;
        std::string extra;
        std::string method;
        int status;
        std::string body;  // "photo": the original photo
    } cases[] = {
        {"no fit", root / "Pics/photo.jpg", "", "", "GET", 200, "photo"},
        {"fit no smaller than the photo", root / "Pics/photo.jpg", "?fit=1600", "", "GET", 200, "photo"},
        {"fit not a number", root / "Pics/photo.jpg", "?fit=abc", "", "GET", 200, "photo"},
        {"fit zero", root / "Pics/photo.jpg", "?fit=0", "", "GET", 200, "photo"},
        {"fit out of range", root / "Pics/photo.jpg", "?fit=9999999999", "", "GET", 200, "photo"},
        {"fit negative", root / "Pics/photo.jpg", "?fit=-5", "", "GET", 200, "photo"},
        {"a damaged photo", root / "Pics/cut.jpg", "?fit=256", "", "GET", 200, "cut"},
        {"not a photo", root / "Pics/b.png", "?fit=256", "", "GET", 200, "png"},
        {"a range of the file", root / "Pics/photo.jpg", "?fit=256", "Range: bytes=0-99\r\n", "GET", 206, "range"},
        {"outside the scope", root / "Pics2/photo.jpg", "?fit=256", "", "GET", 403, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto response = get(c.file, c.query, c.extra, c.method);
        EXPECT_EQ(response.status, c.status);
        const std::string want = c.body == "photo"   ? photo
                                 : c.body == "cut"   ? photo.substr(0, photo.size() / 2)
                                 : c.body == "range" ? photo.substr(0, 100)
                                 : c.body == "png"   ? std::string("\x89PNG\r\n\x1A\n", 8) + std::string(4000, 'p')
                                                     : std::string();
        EXPECT_EQ(response.body, want);
    }
}

// A HEAD announces what a GET of the same URL sends: the copy's length and type where a GET gets
// a copy (also when the HEAD comes first and nothing is kept yet), the original's elsewhere.
TEST_F(AssetServerReduceTest, AHeadDescribesWhatTheGetSends) {
    root.write("Pics/first.jpg", photo);
    const struct {
        const char* what;
        fs::path file;
        std::string query;
        bool reduced;
    } cases[] = {
        {"a copy not made yet", root / "Pics/first.jpg", "?fit=256", true},
        {"a copy already kept", root / "Pics/first.jpg", "?fit=256", true},
        {"no fit", root / "Pics/photo.jpg", "", false},
        {"fit no smaller than the photo", root / "Pics/photo.jpg", "?fit=1600", false},
        {"not a photo", root / "Pics/b.png", "?fit=256", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto head = get(c.file, c.query, "", "HEAD");
        const auto got = get(c.file, c.query);
        EXPECT_EQ(head.status, got.status);
        EXPECT_EQ(head.body, "");
        EXPECT_EQ(head.header("content-length"), std::to_string(got.body.size()));
        EXPECT_EQ(head.header("content-type"), got.header("content-type"));
        EXPECT_EQ(head.header("accept-ranges"), got.header("accept-ranges"));
        std::ifstream original(c.file, std::ios::binary);
        EXPECT_EQ(got.body != std::string(std::istreambuf_iterator<char>(original), {}), c.reduced);
    }
}

// A photo edited in place, to the same size, is reduced afresh: the copy kept for it is known by
// the file's last change, not by its name.
TEST_F(AssetServerReduceTest, AnEditedPhotoIsNotAnsweredWithItsOldCopy) {
    auto centre_of = [&] {
        const auto picture = jpeg::decode(get(root / "Pics/photo.jpg", "?fit=256").body);
        return picture ? picture->at(picture->width / 2, picture->height / 2) : jpeg::Rgb{};
    };
    const auto first = centre_of();
    EXPECT_EQ(centre_of(), first);  // asked again: the same copy
    const std::string red = jpeg::encode(1600, 1200, [](int, int) { return jpeg::Rgb{230, 20, 20}; });
    root.write("Pics/photo.jpg", red);
    EXPECT_TRUE(jpeg::near(centre_of(), {230, 20, 20}));
}

// A client that stays gets its copy, however it uses the connection: one that shuts its sending
// side once its request is out (as HTTP/1.0 clients may), one that pipelines a second request, one
// that asks again on a connection kept open. Each request names a file of its own, so no copy
// kept from another answers it.
TEST_F(AssetServerReduceTest, ClientsStillThereGetTheCopyHoweverTheyUseTheConnection) {
    struct Step {
        bool fit;
        bool last;
    };
    const struct {
        const char* what;
        std::vector<Step> requests;  // sent in one go
        bool shut_sending;           // after the last request
        std::vector<Step> later;     // sent once the first answers are in
    } cases[] = {
        {"one request, sending side shut", {{true, true}}, true, {}},
        {"two pipelined", {{true, false}, {true, true}}, false, {}},
        {"two pipelined, sending side shut", {{true, false}, {true, true}}, true, {}},
        {"asked again on a kept connection", {{false, false}}, false, {{true, true}}},
        {"asked again on a kept connection, sending side shut", {{false, false}}, true, {{true, true}}},
    };
    int next = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<bool> fits;
        auto heads = [&](const std::vector<Step>& steps) {
            std::string text;
            for (const auto& step : steps) {
                const auto file = root.write("Pics/shape" + std::to_string(next++) + ".jpg", photo);
                text += head_for(file, step.fit ? "?fit=256" : "", step.last);
                fits.push_back(step.fit);
            }
            return text;
        };
        const int fd = quorvane_test::connect_loopback(server.port());
        ASSERT_GE(fd, 0);
        ASSERT_TRUE(quorvane_test::send_all(fd, heads(c.requests)));
        if (!c.later.empty()) {
            char byte;
            ASSERT_EQ(::recv(fd, &byte, 1, MSG_PEEK), 1);  // the first answer is on its way
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            ASSERT_TRUE(quorvane_test::send_all(fd, heads(c.later)));
        }
        if (c.shut_sending) ::shutdown(fd, SHUT_WR);
        const auto answers = answers_until_closed(fd);
        ::close(fd);
        ASSERT_EQ(answers.size(), fits.size());
        for (std::size_t i = 0; i < answers.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(answers[i].status, 200);
            if (!fits[i]) {
                EXPECT_EQ(answers[i].body, photo);
                continue;
            }
            const auto picture = jpeg::decode(answers[i].body);
            ASSERT_TRUE(picture.has_value()) << answers[i].body.size() << " bytes";
            EXPECT_EQ(picture->width, 400);
            EXPECT_EQ(picture->height, 300);
        }
    }
}

// A server whose reductions never finish until released, with every slot taken by one (a slow
// disk, a flood).
class AssetServerHeldSlotsTest : public AssetServerReduceTest {
protected:
    void SetUp() override {
        AssetServerReduceTest::SetUp();
        ASSERT_TRUE(slow_server.start());
        for (unsigned i = 0; i < slots; ++i) {
            const auto file = root.write("Pics/held" + std::to_string(i) + ".jpg", photo);
            held.push_back(std::async(std::launch::async, [this, file] { return fetch(file); }));
        }
        for (int tries = 0; calls < slots && tries < 1000; ++tries) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ASSERT_EQ(calls.load(), slots);
    }
    void TearDown() override { release_slots(); }

    void release_slots() {
        if (!released_once.exchange(true)) release.set_value();
    }
    std::string request_for(const fs::path& file) const {
        const std::string base = slow_server.base_url();
        return "GET " + base.substr(base.rfind('/')) + file.string() + "?fit=256 HTTP/1.1\r\nHost: 127.0.0.1:" +
               std::to_string(slow_server.port()) + "\r\nConnection: close\r\n\r\n";
    }
    quorvane_test::RawResponse fetch(const fs::path& file) const {
        return quorvane_test::raw_exchange(slow_server.port(), request_for(file));
    }

    std::promise<void> release;
    std::atomic<bool> released_once{false};
    const std::shared_future<void> released = release.get_future().share();
    std::atomic<unsigned> calls{0};
    Reducer stuck{library::picture::reducible_type, [this](std::span<const std::uint8_t>, unsigned) {
                      ++calls;
                      released.wait();
                      return std::optional<std::string>();
                  }};
    AssetServer slow_server{scope, library::probe::asset_content_type, "app://page", ConnectionLimits{}, stuck};
    const unsigned slots = std::max(1u, std::thread::hardware_concurrency());
    std::vector<std::future<quorvane_test::RawResponse>> held;
};

// Another photo asked for while every slot is held still gets an answer, the original, instead of
// waiting for them.
TEST_F(AssetServerHeldSlotsTest, PhotosAskedForMeanwhileGetTheOriginal) {
    auto waiting = std::async(std::launch::async, [this] { return fetch(root / "Pics/photo.jpg"); });
    const bool answered = waiting.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
    release_slots();
    ASSERT_TRUE(answered) << "the request waited for the held slots";
    const auto response = waiting.get();
    EXPECT_EQ(response.status, 200);
    EXPECT_EQ(response.body, photo);
    for (auto& each : held) EXPECT_EQ(each.get().body, photo);
}

// A request whose client went away while it waited for a slot makes nothing: the slot goes to
// the pictures still wanted. (A page scrolled fast drops many loads at once.)
TEST_F(AssetServerHeldSlotsTest, AClientGoneWhileWaitingMakesNoCopy) {
    const int gone = quorvane_test::connect_loopback(slow_server.port());
    ASSERT_GE(gone, 0);
    ASSERT_TRUE(quorvane_test::send_all(gone, request_for(root / "Pics/photo.jpg")));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));  // it waits for a slot now
    ::close(gone);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    release_slots();
    for (auto& each : held) EXPECT_EQ(each.get().status, 200);
    std::this_thread::sleep_for(std::chrono::seconds(3));  // past the longest wait for a slot
    EXPECT_EQ(calls.load(), slots);
}

// Many clients that asked for copies and left while every slot was held (a page scrolled fast)
// must not keep their connections open until their wait for a slot would end: together they fill
// the cap on connections, which then turns away every new client, even one asking for no copy.
TEST_F(AssetServerHeldSlotsTest, ClientsGoneWhileWaitingDoNotCrowdOutNewOnes) {
    std::vector<int> gone;
    for (int i = 0; i < 300; ++i) {  // beyond the cap of connections
        const int fd = quorvane_test::connect_loopback(slow_server.port());
        if (fd < 0) continue;
        if (quorvane_test::send_all(fd, request_for(root / "Pics/photo.jpg"))) gone.push_back(fd);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(200));  // those taken in wait for a slot now
    for (int fd : gone) ::close(fd);
    // Well before their wait of two seconds is up, a new client is served (with room for a loaded
    // machine: the clients' own waits would last 1.8 s more).
    const auto plain = request_for(root / "Pics/b.png");
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(1500);
    int status = 0;
    while (status != 200 && std::chrono::steady_clock::now() < until) {
        try {
            status = quorvane_test::raw_exchange(slow_server.port(), plain).status;
        } catch (const std::exception&) {  // turned away at the cap: not yet
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
    const bool served_in_time = status == 200;
    // The slots come free only once the server is done with every gone client: on a loaded machine
    // some connections are taken in and their heads read late, and a request that finds a free slot
    // takes it without asking whether its client is still there.
    const auto closing = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (left_by_their_clients(slow_server.port()) > 0 && std::chrono::steady_clock::now() < closing) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    const auto still_open = left_by_their_clients(slow_server.port());
    release_slots();
    EXPECT_TRUE(served_in_time);
    EXPECT_EQ(still_open, 0u) << "connections of gone clients still open after 30 s";
    for (auto& each : held) EXPECT_EQ(each.get().status, 200);
    EXPECT_EQ(calls.load(), slots);  // none of the clients gone made a copy
}

// Without the token a fit changes nothing: the answer says no more than any other.
TEST_F(AssetServerReduceTest, WithoutTheTokenAFitIsNotLookedAt) {
    token = std::string(64, '0');
    EXPECT_EQ(get(root / "Pics/photo.jpg", "?fit=256").status, 404);
}

}  // namespace
}  // namespace quorvane_lib::framework::assets
