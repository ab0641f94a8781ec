/*
 * Runs CivitaiClient against a local HTTPS test server whose routes stand in for a normal page,
 * failing statuses, redirects, stalls, slow trickles, held connections and a huge body. SetUp
 * registers the routes, starts the server and builds a client from server.options(); save()
 * validates a favourite URL against the client's image hosts and downloads it into the fixture's
 * temporary folder. Each test then checks what the server saw (targets, headers, hosts) and what
 * the client returned or left on disk: time limits, size limits, separate lanes for page requests
 * and downloads, hop-by-hop redirect checks, file naming and refusal of planted .part files.
 * Memory is read from /proc/self/status, as on Linux.
 */
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <future>

#include "civitai/api.hpp"
#include "civitai/client.hpp"
#include "civitai/favorites.hpp"
#include "civitai/https_server.hpp"
#include "i18n/locale.hpp"
#include "support/named_pipe.hpp"
#include "support/sanitizers.hpp"
#include "support/temp_dir.hpp"

namespace quorvane_lib::civitai {
namespace {

namespace fs = std::filesystem;
using quorvane_test::HttpsServer;
using quorvane_test::kApiHost;
using quorvane_test::kForeignHost;
using quorvane_test::kImageHost;
using quorvane_test::kOtherImageHost;
using quorvane_test::read_whole;
using quorvane_test::TempDir;

// Two items: the video has no hash and width 0, which reads back as 1, and the cursor is the
// string "12|99".
constexpr const char* kPageFixture =
    R"({"items":[{"id":11,"url":"https://images.test/a/original=true/11.jpeg","hash":"U5Q","type":"image","width":512,"height":768},)"
    R"({"id":12,"url":"https://images.test/a/original=true/12.mp4","type":"video","width":0}],"metadata":{"nextCursor":"12|99"}})";

// The query most tests send; its target is
// /api/v1/images?limit=60&period=Month&sort=Most+Reactions&browsingLevel=3.
const CivitaiQuery kQuery{settings::CivitaiPeriod::Month, settings::CivitaiSort::MostReactions, 3, std::nullopt};
const AppError kTimedOut(AppErrorCode::Network, "Couldn't reach Civitai: the request timed out");

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// A line of /proc/self/status in KiB ("VmRSS", "VmHWM").
std::uint64_t status_kib(const std::string& key) {
    // Reads the file afresh on every call, so each value is current at the moment of the call.
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        // rfind at position 0 tests that the line starts with "key:", and stoull skips the padding
        // and stops at " kB", so "VmRSS:    12345 kB" gives 12345.
        if (line.rfind(key + ":", 0) == 0) return std::stoull(line.substr(key.size() + 1));
    }
    // A missing key fails the test but returns 0 so the caller can finish.
    ADD_FAILURE() << key << " not in /proc/self/status";
    return 0;
}

// Takes a response and keeps none of it.
struct Discard final : ResponseReceiver {
    // Accepts every head and piece and stores nothing, so a request can be made only to occupy a
    // slot.
    bool head(const ResponseHead&) override { return true; }
    bool piece(std::string_view) override { return true; }
};

std::vector<std::string> names_in(const fs::path& folder) {
    std::vector<std::string> names;
    // Errors are ignored, so a folder that doesn't exist lists as empty.
    std::error_code ignored;
    for (const auto& entry : fs::directory_iterator(folder, ignored)) names.push_back(entry.path().filename().string());
    // Sorted so the result can be compared with an expected vector.
    std::sort(names.begin(), names.end());
    return names;
}

class CivitaiClientTest : public ::testing::Test {
protected:
    void SetUp() override {
        i18n::set_current(i18n::Locale::En);
        auto& routes = server.routes();
        // The images route answers with the same fixture whatever the query, so tests read the
        // query from server.seen().
        routes.Get("/api/v1/images", [](const httplib::Request&, httplib::Response& res) {
            res.set_content(kPageFixture, "application/json");
        });
        routes.Get("/status/404", [](const httplib::Request&, httplib::Response& res) {
            res.status = 404;
            res.set_content(R"({"error":{"message":"Image not found"}})", "application/json");
        });
        routes.Get("/status/500", [](const httplib::Request&, httplib::Response& res) {
            res.status = 500;
            res.set_content("<html><body><h1>Internal Server Error</h1></body></html>", "text/html");
        });
        routes.Get("/status/302", [this](const httplib::Request&, httplib::Response& res) {
            // Points back at the images endpoint; because page requests don't follow redirects,
            // that target stays unrequested.
            res.set_redirect(server.url(kApiHost, "/api/v1/images"), 302);
        });
        // Headers and a first piece, then nothing.
        routes.Get("/stall", [this](const httplib::Request&, httplib::Response& res) {
            res.set_chunked_content_provider("application/json", [this](std::size_t, httplib::DataSink& sink) {
                // Ten bytes of JSON, then a 30-second pause, so the client sees headers and one
                // piece followed by silence.
                sink.write(R"({"items":[)", 10);
                server.pause(std::chrono::seconds(30));
                sink.done();
                return true;
            });
        });
        // A byte every 300 ms: never idle for a second, but longer than the images limit.
        routes.Get("/trickle", [this](const httplib::Request&, httplib::Response& res) {
            res.set_chunked_content_provider("image/png", [this](std::size_t offset, httplib::DataSink& sink) {
                // offset counts bytes already sent, so twelve one-byte pieces 300 ms apart take
                // about 3.6 seconds.
                if (offset >= 12) {
                    sink.done();
                    return true;
                }
                server.pause(std::chrono::milliseconds(300));
                sink.write("x", 1);
                return true;
            });
        });
        // Held open by the test: a byte every 200 ms, never idle long enough to time out,
        // until the test releases it (ten seconds at most).
        routes.Get(R"(/held/\d+)", [this](const httplib::Request&, httplib::Response& res) {
            // Counts the connection as held before any body is sent; wait_held and held() read
            // this count.
            server.held_in();
            res.set_chunked_content_provider("image/png", [this](std::size_t offset, httplib::DataSink& sink) {
                // Ends after 50 bytes or when the test releases it, with wait_released both pacing
                // the bytes and watching for the release.
                if (offset >= 50 || server.wait_released(milliseconds(200))) {
                    sink.done();
                    return true;
                }
                sink.write("h", 1);
                return true;
            });
        });
        // An answer far beyond any page: 300 MiB made as it is sent.
        routes.Get("/huge", [](const httplib::Request&, httplib::Response& res) {
            res.set_chunked_content_provider("application/json", [](std::size_t offset, httplib::DataSink& sink) {
                // Made once; 1200 pieces of 256 KiB make the 300 MiB.
                static const std::string piece(256 * 1024, ' ');
                if (offset >= 300u * 1024 * 1024) {
                    sink.done();
                    return true;
                }
                // Returns the write's outcome, so a failed write ends the provider.
                return sink.write(piece.data(), piece.size());
            });
        });
        // No Content-Type: the name decides the extension.
        routes.Get(R"(/typeless/.+)", [](const httplib::Request&, httplib::Response& res) { res.body = "GIF89a"; });
        routes.Get(R"(/bytes/(\d+))", [](const httplib::Request& req, httplib::Response& res) {
            // A body of n 'b' bytes typed image/webp, so "/bytes/5" answers "bbbbb".
            res.set_content(std::string(std::stoul(req.matches[1]), 'b'), "image/webp");
        });
        routes.Get(R"(/chunked/(\d+))", [](const httplib::Request& req, httplib::Response& res) {
            const std::size_t size = std::stoul(req.matches[1]);
            // No length is announced, and pieces are at most 100 bytes: 1001 arrives as ten pieces
            // of 100 and one of 1, so a size limit must be counted as bytes arrive.
            res.set_chunked_content_provider("video/mp4", [size](std::size_t offset, httplib::DataSink& sink) {
                if (offset >= size) {
                    sink.done();
                    return true;
                }
                const std::string piece(std::min<std::size_t>(100, size - offset), 'c');
                sink.write(piece.data(), piece.size());
                return true;
            });
        });
        routes.Get(R"(/redirect/(.+))", [this](const httplib::Request& req, httplib::Response& res) {
            // The name picks the hop: another image host over https, a foreign host, plain http to
            // the same host, a loop back to itself, or a typeless answer under a differently named
            // address.
            std::string to = req.matches[1];
            if (to == "other") res.set_redirect(server.url(kOtherImageHost, "/bytes/5"), 302);
            if (to == "foreign") res.set_redirect(server.url(kForeignHost, "/bytes/5"), 301);
            if (to == "plain") res.set_redirect("http://" + std::string(kImageHost) + "/bytes/5", 307);
            if (to == "loop") res.set_redirect("/redirect/loop", 302);
            if (to == "typeless.webm") res.set_redirect(server.url(kOtherImageHost, "/typeless/clip.gif"), 302);
            if (to == "typeless.mp4") res.set_redirect(server.url(kOtherImageHost, "/typeless/clip"), 302);
            if (to == "typeless-odd.webm") res.set_redirect(server.url(kOtherImageHost, "/typeless/clip.bin"), 302);
            if (to == "typeless") res.set_redirect(server.url(kOtherImageHost, "/typeless/clip"), 302);
        });
        // Routes are registered before the server starts.
        server.start();
        // The version given here shows up in the User-Agent as "Quorvane/1.0.0".
        auto made = CivitaiClient::create("1.0.0", server.options());
        ASSERT_TRUE(made);
        client = std::make_unique<CivitaiClient>(std::move(*made));
    }

    Result<fs::path> save(const std::string& path, std::int64_t id = 42) {
        // A refused address returns that refusal; every path used here passes, so failures in
        // tests come from download.
        auto url = favorites::validate_url(server.url(kImageHost, path), client->options().image_hosts);
        if (!url) return fail(url.error());
        return favorites::download(*client, *url, folder.path(), id);
    }
    std::size_t requests_to(const std::string& target) {
        // Matches the whole target, query string included.
        std::size_t count = 0;
        for (const auto& seen : server.seen()) count += seen.target == target ? 1 : 0;
        return count;
    }

    // Members are destroyed in reverse order, so the client goes before the server it talks to and
    // the folder goes first.
    HttpsServer server;
    std::unique_ptr<CivitaiClient> client;
    TempDir folder;
};

TEST_F(CivitaiClientTest, ImagesRequestSendsTheTargetAndHeadersAndReadsThePage) {
    CivitaiQuery query = kQuery;
    // The same cursor as in the request_url tests, so the target below must show the same
    // escaping.
    query.cursor = "a b*~\xC3\xA9";
    auto page = api::fetch_images(*client, query);
    ASSERT_TRUE(page) << page.error().message();
    ASSERT_EQ(page->items.size(), 2u);
    EXPECT_EQ(page->items[1], (CivitaiImage{12, "https://images.test/a/original=true/12.mp4", std::nullopt, 1, 1,
                                            library::MediaKind::Video, false}));
    EXPECT_EQ(page->next_cursor, "12|99");
    const auto seen = server.seen();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].target, "/api/v1/images?limit=60&period=Month&sort=Most+Reactions&browsingLevel=3&cursor=a+b*%7E%C3%A9");
    EXPECT_EQ(seen[0].user_agent, "Quorvane/1.0.0");
    EXPECT_EQ(seen[0].accept, "application/json");
    // The Host header carries the api host name with the server's port.
    EXPECT_EQ(seen[0].host, std::string(kApiHost) + ":" + std::to_string(server.port()));

    // A favourite download carries the same User-Agent and no Accept of its own.
    ASSERT_TRUE(save("/bytes/3"));
    EXPECT_EQ(server.seen().back().user_agent, "Quorvane/1.0.0");
    EXPECT_EQ(server.seen().back().accept, "*/*");
}

// Each case builds a client whose images endpoint is a status route, so the default route is never
// asked.
TEST_F(CivitaiClientTest, FailureStatusesCarryTheirDetail) {
    struct Case {
        const char* path;
        const char* message;
    } cases[] = {
        {"/status/404", "Civitai returned an error (404): Image not found"},
        {"/status/500", "Civitai returned an error (500)"},
        {"/status/302", "Civitai returned an error (302)"},  // not followed
    };
    for (const auto& c : cases) {
        auto options = server.options();
        options.images_endpoint = server.url(kApiHost, c.path);
        auto at = CivitaiClient::create("1.0.0", options);
        ASSERT_TRUE(at);
        auto page = api::fetch_images(*at, kQuery);
        ASSERT_FALSE(page) << c.path;
        EXPECT_EQ(page.error(), AppError(AppErrorCode::Network, c.message)) << c.path;
    }
    EXPECT_EQ(requests_to("/api/v1/images"), 0u);  // the redirect was not followed
}

TEST_F(CivitaiClientTest, TimeLimitsAndConnectFailures) {
    // A listener that takes connections but never speaks.
    const int silent = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(silent, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(silent, 8), 0);
    socklen_t length = sizeof address;
    ::getsockname(silent, reinterpret_cast<sockaddr*>(&address), &length);
    const int silent_port = ntohs(address.sin_port);
    // A port nothing listens on: taken, then given back.
    const int closed = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in closed_address{};
    closed_address.sin_family = AF_INET;
    closed_address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(closed, reinterpret_cast<sockaddr*>(&closed_address), sizeof closed_address), 0);
    length = sizeof closed_address;
    ::getsockname(closed, reinterpret_cast<sockaddr*>(&closed_address), &length);
    const int closed_port = ntohs(closed_address.sin_port);
    ::close(closed);

    const auto at_port = [&](int port, const char* path) {
        auto options = server.options();
        // The endpoint keeps the api.test name while the resolve entry maps that host and port to
        // 127.0.0.1.
        options.images_endpoint = "https://api.test:" + std::to_string(port) + path;
        options.resolve.push_back("api.test:" + std::to_string(port) + ":127.0.0.1");
        return options;
    };
    struct Case {
        const char* what;
        ClientOptions options;
        const char* message;
    } cases[] = {
        {"a listener that never answers", at_port(silent_port, "/api/v1/images"),
         "Couldn't reach Civitai: the request timed out"},
        {"a closed port", at_port(closed_port, "/api/v1/images"), "Couldn't reach Civitai: couldn't connect"},
        {"a body that stalls", at_port(server.port(), "/stall"), "Couldn't reach Civitai: the request timed out"},
        {"a body slower than the whole-request limit", at_port(server.port(), "/trickle"),
         "Couldn't reach Civitai: the request timed out"},
    };
    // A stalled body times out through idleness, while the trickle is never idle but outlasts the
    // whole-request limit; both read as timed out.
    for (auto& c : cases) {
        auto at = CivitaiClient::create("1.0.0", c.options);
        ASSERT_TRUE(at);
        auto page = api::fetch_images(*at, kQuery);
        ASSERT_FALSE(page) << c.what;
        EXPECT_EQ(page.error(), AppError(AppErrorCode::Network, c.message)) << c.what;
    }
    ::close(silent);
}

TEST_F(CivitaiClientTest, ImagesRequestsNeverWaitBehindDownloads) {
    // The number of downloads that may run at once; 6 and 10 downloads are tried.
    const std::size_t lane = client->options().max_downloads;
    for (const std::size_t downloads : {std::size_t{6}, std::size_t{10}}) {
        TempDir into;
        std::vector<std::future<Result<fs::path>>> saves;
        for (std::size_t i = 0; i < downloads; ++i) {
            auto url = favorites::validate_url(server.url(kImageHost, "/held/" + std::to_string(i)), client->options().image_hosts);
            ASSERT_TRUE(url);
            saves.push_back(std::async(std::launch::async, [&, url = *url, i] {
                return favorites::download(*client, url, into.path(), static_cast<std::int64_t>(100 + i));
            }));
        }
        // Waits until every download slot is taken at the server, or every download when there are
        // fewer.
        ASSERT_TRUE(server.wait_held(std::min(downloads, lane))) << downloads;

        const auto asked = Clock::now();
        // The page request is timed while the download slots are full.
        auto page = api::fetch_images(*client, kQuery);
        const auto took = Clock::now() - asked;
        EXPECT_TRUE(page) << downloads << ": " << page.error().message();
        // Finishing inside images_timeout shows the page request didn't queue behind the
        // downloads.
        EXPECT_LT(took, client->options().images_timeout) << downloads;
        EXPECT_EQ(server.held(), lane) << downloads << ": the downloads beyond the lane's slots wait their turn";

        // Releasing the held routes lets every download finish, including those that waited for a
        // slot.
        server.release();
        for (auto& save : saves) {
            auto saved = save.get();
            EXPECT_TRUE(saved) << downloads << ": " << saved.error().message();
        }
        // Each download gets its own id, 100 upward, so each leaves a distinct file.
        EXPECT_EQ(names_in(into.path()).size(), downloads);
        // Re-arms the held routes for the next round.
        server.rearm();
    }
}

TEST_F(CivitaiClientTest, TheImagesLimitCountsFromTheCall) {
    const auto limit = client->options().images_timeout;
    auto options = server.options();
    // A single page slot, so one held page request keeps every other page request waiting.
    options.max_page_requests = 1;
    auto one_slot = CivitaiClient::create("1.0.0", options);
    ASSERT_TRUE(one_slot);
    // A page request of no limit of its own holds the only slot for longer than the limit.
    auto held_url = Url::parse(server.url(kApiHost, "/held/0"));
    ASSERT_TRUE(held_url);
    auto holder = std::async(std::launch::async, [&] {
        Discard nothing;
        // A Pages-lane request with no limit of its own, to the held route, which keeps the only
        // slot busy.
        return one_slot->get(Request{*held_url, {}, std::nullopt, Lane::Pages}, nothing);
    });
    ASSERT_TRUE(server.wait_held(1));

    auto slow_options = server.options();
    slow_options.images_endpoint = server.url(kApiHost, "/trickle");
    auto slow = CivitaiClient::create("1.0.0", slow_options);
    ASSERT_TRUE(slow);

    struct Case {
        const char* what;
        const CivitaiClient& through;
    } cases[] = {
        {"a slot free, an answer slower than the limit", *slow},
        {"no slot free for longer than the limit", *one_slot},
    };
    // One case runs out of time while answering, the other while waiting for a slot; both must end
    // near the limit, measured from the call.
    for (const auto& c : cases) {
        const auto asked = Clock::now();
        auto page = api::fetch_images(c.through, kQuery);
        const auto took = Clock::now() - asked;
        ASSERT_FALSE(page) << c.what;
        EXPECT_EQ(page.error(), kTimedOut) << c.what;
        // At least the limit, less 50 ms of slack, and no more than 700 ms past it.
        EXPECT_GE(took, limit - milliseconds(50)) << c.what;
        EXPECT_LT(took, limit + milliseconds(700)) << c.what;
    }
    // The slow client asks /trickle, so this target could only come from the one-slot client,
    // whose request never got a slot.
    EXPECT_EQ(requests_to("/api/v1/images?limit=60&period=Month&sort=Most+Reactions&browsingLevel=3"), 0u)
        << "a request that never got a slot is never sent";
    server.release();
    // The held request finishes normally once released.
    EXPECT_TRUE(holder.get());
}

TEST_F(CivitaiClientTest, AnImagesAnswerBeyondItsLimitIsRefusedWithoutBeingKept) {
    auto options = server.options();
    options.images_endpoint = server.url(kApiHost, "/huge");
    // A generous time limit, so the answer-size limit, not the clock, ends the request.
    options.images_timeout = milliseconds(20'000);
    auto at = CivitaiClient::create("1.0.0", options);
    ASSERT_TRUE(at);
    // The page answer limit is 16 MiB, far below the 300 MiB the route sends.
    ASSERT_EQ(at->options().images_answer_limit, 16u * 1024 * 1024);

    std::ofstream("/proc/self/clear_refs") << "5";  // the peak starts again from here
    const auto before = status_kib("VmRSS");
    auto page = api::fetch_images(*at, kQuery);
    const auto peak = status_kib("VmHWM");
    ASSERT_FALSE(page);
    EXPECT_EQ(page.error(),
              AppError(AppErrorCode::Network, "Couldn't read the data returned by Civitai: the answer is larger than 16 MB"));
    // The address sanitizer keeps freed blocks in quarantine, so there the peak says nothing.
    if (!quorvane_test::kUnderSanitizers) {
        // Both values are in KiB, so growth must stay under 64 MiB: the 300 MiB body was not kept.
        EXPECT_LT(peak - before, 64u * 1024) << "peak KiB " << peak << " from " << before;
    }
}

TEST_F(CivitaiClientTest, DownloadsRunAsLongAsDataFlowsAndStopWhenItStalls) {
    // 12 pieces 300 ms apart: longer than the idle and the images limits, never idle that long.
    auto slow = save("/trickle", 5);
    ASSERT_TRUE(slow) << slow.error().message();
    EXPECT_EQ(*slow, folder / "civitai-5.png");
    EXPECT_EQ(read_whole(*slow), std::string(12, 'x'));

    // Headers and one piece, then silence: the download ends as timed out.
    auto stalled = save("/stall", 6);
    ASSERT_FALSE(stalled);
    EXPECT_EQ(stalled.error(), AppError(AppErrorCode::Network, "Couldn't reach Civitai: the request timed out"));
    // The stalled download leaves nothing; only the earlier file remains.
    EXPECT_EQ(names_in(folder.path()), std::vector<std::string>{"civitai-5.png"});
}

TEST_F(CivitaiClientTest, DownloadLimitIsCountedAsBytesArrive) {
    // The limit in force here admits 1000 bytes and refuses 1001, both with a Content-Length and
    // chunked, and a zero-byte body still saves an empty file.
    struct Case {
        const char* path;
        bool saved;
        const char* name;
    } cases[] = {
        {"/bytes/1000", true, "civitai-42.webp"},
        {"/bytes/1001", false, nullptr},
        {"/chunked/1000", true, "civitai-42.mp4"},
        {"/chunked/1001", false, nullptr},
        {"/bytes/0", true, "civitai-42.webp"},
    };
    for (const auto& c : cases) {
        TempDir into;
        auto url = favorites::validate_url(server.url(kImageHost, c.path), client->options().image_hosts);
        ASSERT_TRUE(url);
        // The target folder doesn't exist yet, so a successful download has to create it.
        auto saved = favorites::download(*client, *url, into / "new" / "folder", 42);
        if (c.saved) {
            ASSERT_TRUE(saved) << c.path << ": " << saved.error().message();
            EXPECT_EQ(*saved, into / "new" / "folder" / c.name);
            EXPECT_EQ(names_in(into / "new" / "folder"), std::vector<std::string>{c.name}) << c.path;
            // The saved size must equal the number at the end of the path.
            EXPECT_EQ(fs::file_size(*saved), std::stoul(std::string(c.path).substr(std::string(c.path).rfind('/') + 1)));
        } else {
            ASSERT_FALSE(saved) << c.path;
            EXPECT_EQ(saved.error(),
                      AppError(AppErrorCode::InvalidInput, "The file is larger than 1 GB. Download canceled."))
                << c.path;
            // A refused download leaves no file, not even a .part, in the folder.
            EXPECT_TRUE(names_in(into / "new" / "folder").empty()) << c.path << ": nothing may be left";
        }
    }
}

TEST_F(CivitaiClientTest, RedirectsAreCheckedHopByHop) {
    // Another image host over https is followed; a foreign host or plain http is refused before it
    // is asked; the loop gives up with its last status; a 404 reports that status.
    struct Case {
        const char* path;
        std::optional<AppError> error;
    } cases[] = {
        {"/redirect/other", std::nullopt},
        {"/redirect/foreign", AppError(AppErrorCode::InvalidInput, "Only files from Civitai's image servers can be saved to favorites.")},
        {"/redirect/plain", AppError(AppErrorCode::InvalidInput, "Only files from Civitai's image servers can be saved to favorites.")},
        {"/redirect/loop", AppError(AppErrorCode::Network, "Download failed: Civitai returned 302")},
        {"/status/404", AppError(AppErrorCode::Network, "Download failed: Civitai returned 404")},
    };
    for (const auto& c : cases) {
        TempDir into;
        auto url = favorites::validate_url(server.url(kImageHost, c.path), client->options().image_hosts);
        ASSERT_TRUE(url);
        auto saved = favorites::download(*client, *url, into.path(), 3);
        if (!c.error) {
            ASSERT_TRUE(saved) << c.path << ": " << saved.error().message();
            EXPECT_EQ(read_whole(*saved), "bbbbb");
        } else {
            ASSERT_FALSE(saved) << c.path;
            EXPECT_EQ(saved.error(), *c.error) << c.path;
            EXPECT_TRUE(names_in(into.path()).empty()) << c.path;
        }
    }
    // No request ever reached the foreign host, so the refusal came before the hop was taken.
    for (const auto& seen : server.seen()) EXPECT_NE(seen.host.rfind(kForeignHost, 0), 0u) << "the foreign host was asked";
    EXPECT_EQ(requests_to("/redirect/loop"), 11u);  // the first request and ten redirects
}

TEST_F(CivitaiClientTest, WithoutAContentTypeTheLastAddressNamesTheExtensionElseTheFirst) {
    struct Case {
        const char* path;
        const char* name;
    } cases[] = {
        {"/redirect/typeless.webm", "civitai-42.gif"},      // the address that answered names one
        {"/redirect/typeless.mp4", "civitai-42.mp4"},       // it names none: the one asked for does
        {"/redirect/typeless-odd.webm", "civitai-42.webm"}, // nor does an extension of none of the six
        {"/redirect/typeless", "civitai-42.jpg"},           // neither names one
    };
    for (const auto& c : cases) {
        auto saved = save(c.path);
        ASSERT_TRUE(saved) << c.path << ": " << saved.error().message();
        EXPECT_EQ(*saved, folder / c.name) << c.path;
        EXPECT_EQ(read_whole(*saved), "GIF89a") << c.path;
        // Removed so each case starts from an empty folder.
        fs::remove(*saved);
    }
}

TEST_F(CivitaiClientTest, ThePartFileIsNeverFollowedThroughALink) {
    // The link points at a file outside the folder, which must stay untouched.
    TempDir outside;
    const auto target = outside.write("victim", "untouched");
    fs::create_symlink(target, folder / ".civitai-42.part");
    auto saved = save("/bytes/5");
    ASSERT_FALSE(saved);
    // Following the link is refused as an Io error and no final file is made.
    EXPECT_EQ(saved.error().code(), AppErrorCode::Io);
    EXPECT_EQ(read_whole(target), "untouched");
    EXPECT_FALSE(fs::exists(folder / "civitai-42.webp"));

    // A stale ".part" file (from a crash) is replaced, and the final name is given.
    fs::remove(folder / ".civitai-42.part");
    // A plain regular file in the .part place is overwritten and then renamed to the final name.
    folder.write(".civitai-42.part", "stale stale stale");
    auto again = save("/bytes/5");
    ASSERT_TRUE(again) << again.error().message();
    EXPECT_EQ(names_in(folder.path()), std::vector<std::string>{"civitai-42.webp"});
    EXPECT_EQ(read_whole(*again), "bbbbb");
}

TEST_F(CivitaiClientTest, ThePartNameNeverWritesIntoSomethingElse) {
    TempDir outside;
    const auto victim = outside.write("victim", "untouched");
    struct Case {
        const char* what;
        std::function<void(const fs::path&)> plant;
    } cases[] = {
        // A second name of another file: writing there would overwrite that file.
        {"hard link", [&](const fs::path& part) { fs::create_hard_link(victim, part); }},
        // Opening it to write would wait for a reader that never comes.
        {"named pipe", [](const fs::path& part) { make_named_pipe(part); }},
    };
    std::int64_t id = 50;
    for (const auto& c : cases) {
        // A new id for each case, 51 then 52, so each plants its own .part name.
        ++id;
        const fs::path part = folder / (".civitai-" + std::to_string(id) + ".part");
        c.plant(part);
        auto saved = without_waiting_on(part, [&] { return save("/bytes/5", id); });
        ASSERT_FALSE(saved) << c.what;
        EXPECT_EQ(saved.error().code(), AppErrorCode::Io) << c.what;
        // No saved file is reported for that id after the refusal.
        EXPECT_FALSE(favorites::existing_file(folder.path(), id)) << c.what;
        EXPECT_TRUE(fs::exists(fs::symlink_status(part))) << c.what << ": what was planted stays";
    }
    // The hard link shares the victim's contents, so this shows nothing was written through it.
    EXPECT_EQ(read_whole(victim), "untouched");
}

}  // namespace
}  // namespace quorvane_lib::civitai
