// The updater's two requests against real loopback servers: what a feed may not make them do.

#include "framework/updater/fetch.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <limits>
#include <memory>
#include <thread>

#include "support/temp_dir.hpp"

namespace {

using namespace quorvane_lib::framework::updater;
using quorvane_test::TempDir;

// A certificate for 127.0.0.1 itself, so an https address can name the loopback server.
struct LoopbackCertificate {
    // Both files live in this folder and go with it, so the certificate lasts as long as this
    // object.
    TempDir dir;
    std::string cert = (dir / "cert.pem").string();
    std::string key = (dir / "key.pem").string();
    LoopbackCertificate() {
        const std::string command =
            "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2 -subj /CN=127.0.0.1"
            " -addext subjectAltName=IP:127.0.0.1 -keyout '" + key + "' -out '" + cert + "' 2>/dev/null";
        if (std::system(command.c_str()) != 0) throw std::runtime_error("openssl could not make a test certificate");
    }
};

// One http or https server on loopback, running its own thread.
template <typename Server>
class Running {
public:
    // Forwards the arguments to the server, so an SSLServer gets the certificate and key paths.
    template <typename... Args>
    explicit Running(Args&&... args) : server(std::forward<Args>(args)...) {}
    // bind_to_any_port picks a free port on loopback; waiting for is_running keeps a test's first
    // request from racing the listen on the new thread.
    void start() {
        port = server.bind_to_any_port("127.0.0.1");
        thread = std::thread([this] { server.listen_after_bind(); });
        while (!server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // stop makes listen_after_bind return, so the join below cannot wait for ever.
    ~Running() {
        server.stop();
        if (thread.joinable()) thread.join();
    }
    Server server;
    // Zero until start has bound the server.
    int port = 0;
    std::thread thread;
};

class Fetch : public ::testing::Test {
protected:
    // tls is built from certificate's paths, which works because members are initialised in
    // declaration order and certificate is declared first; ca_file makes the client trust this
    // self-signed certificate.
    Fetch() : tls(certificate.cert.c_str(), certificate.key.c_str()) {
        options.user_agent = "quorvane-updater/test";
        options.limit = std::chrono::seconds(10);
        options.ca_file = certificate.cert;
        // Counts arrivals at plain http, so a test can tell whether a refused redirect still
        // reached it.
        plain.server.Get("/final", [this](const httplib::Request&, httplib::Response& response) {
            ++reached_plain_final;
            response.set_content("{}", "application/json");
        });
        // With the next handler this forms the chain http /to-https, then https /to-http, then
        // http /final.
        plain.server.Get("/to-https", [this](const httplib::Request&, httplib::Response& response) {
            response.set_redirect(https("/to-http"));
        });
        tls.server.Get("/to-http", [this](const httplib::Request&, httplib::Response& response) {
            response.set_redirect(http("/final"));
        });
        tls.server.Get("/to-https-final", [this](const httplib::Request&, httplib::Response& response) {
            response.set_redirect(https("/final"));
        });
        tls.server.Get("/final", [](const httplib::Request&, httplib::Response& response) {
            response.set_content("{}", "application/json");
        });
        plain.start();
        tls.start();
    }
    // Valid only after start has set the ports.
    std::string http(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(plain.port) + path; }
    std::string https(const std::string& path) const {
        return "https://127.0.0.1:" + std::to_string(tls.port) + path;
    }

    // A file for a download; its size afterwards is what was written.
    struct Sink {
        TempDir dir;
        int fd = open((dir / "package").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        ~Sink() { close(fd); }
        off_t size() const {
            struct stat info {};
            fstat(fd, &info);
            return info.st_size;
        }
    };

    // Declared before the servers, so it is built before them and destroyed after both have
    // stopped.
    LoopbackCertificate certificate;
    Running<httplib::Server> plain;
    Running<httplib::SSLServer> tls;
    // Atomic because the handler runs on the server's thread while the test reads it.
    std::atomic<int> reached_plain_final = 0;
    FetchOptions options;
};

TEST_F(Fetch, ARequestOnHttpsNeverFollowsARedirectToPlainHttp) {
    struct Case {
        const char* name;
        std::string url;
        bool allowed;
    } cases[] = {
        {"https to http", https("/to-http"), false},
        {"http to https to http", http("/to-https"), false},
        {"https to https", https("/to-https-final"), true},
        {"plain http throughout (a loopback test feed)", http("/final"), true},
    };
    for (const auto& c : cases) {
        // Reset per case, so each case shows only its own requests.
        reached_plain_final = 0;
        // The 1 MiB cap is far above the two-byte body, so only the redirect decides the outcome.
        auto text = get_text(c.url, "application/json", options, 1 << 20);
        Sink sink;
        auto file = download(c.url, "application/octet-stream", options, sink.fd, {}, 1 << 20);
        EXPECT_EQ(text.has_value(), c.allowed) << c.name << ": " << (text ? text->body : text.error());
        EXPECT_EQ(file.has_value(), c.allowed) << c.name << ": " << (file ? "" : file.error());
        if (!c.allowed) {
            // A refusal must give this exact reason, reach no plain http address and write nothing
            // to the file.
            EXPECT_EQ(text.error(), "a redirect from https to plain http was refused") << c.name;
            EXPECT_EQ(reached_plain_final, 0) << c.name << ": the plain http address was asked";
            EXPECT_EQ(sink.size(), 0) << c.name;
        }
    }
}

TEST_F(Fetch, AnswersBeyondTheirCapsAreRefused) {
    // A refused answer is cut short by the client alone: the server's thread may still be sending it
    // after this test's body has returned, so what the handlers send is theirs, not this frame's.
    const auto body = std::make_shared<const std::string>(64 * 1024, 'x');
    // The whole body is set at once, so the head announces its 65536 bytes.
    plain.server.Get("/sized", [body](const httplib::Request&, httplib::Response& response) {
        response.set_content(*body, "application/octet-stream");
    });
    plain.server.Get("/unsized", [body](const httplib::Request&, httplib::Response& response) {
        // Chunked, so no size is announced; each call sends 4096 bytes from offset, and 65536 /
        // 4096 gives 16 chunks before done.
        response.set_chunked_content_provider("application/octet-stream", [body](std::size_t offset, httplib::DataSink& sink) {
            if (offset >= body->size()) {
                sink.done();
                return true;
            }
            return sink.write(body->data() + offset, 4096);
        });
    });
    // A head that announces more than the disk holds, with no body worth sending.
    Sink probe;
    struct statvfs space {};
    ASSERT_EQ(fstatvfs(probe.fd, &space), 0);
    // Twice the free space plus 1 MiB is beyond what the disk holds; with 1000 free blocks of 4096
    // bytes it is 2 * 4096000 + 1048576 = 9240576.
    const std::uint64_t beyond_free = 2 * static_cast<std::uint64_t>(space.f_bavail) * space.f_frsize + (1 << 20);
    plain.server.Get("/huge", [body, beyond_free](const httplib::Request&, httplib::Response& response) {
        // Announces beyond_free bytes but writes only 4096 per call, so the client has to refuse
        // from the head alone.
        response.set_content_provider(beyond_free, "application/octet-stream",
                                      [body](std::size_t, std::size_t, httplib::DataSink& sink) {
                                          return sink.write(body->data(), 4096);
                                      });
    });

    struct Case {
        const char* name;
        const char* path;
        std::uint64_t cap;
        std::string says;
        // The largest file size allowed after the download, refused or not.
        off_t most_written;
    } cases[] = {
        {"announced beyond the cap", "/sized", 1000, "the package is 65536 bytes, more than the 1000 allowed", 0},
        {"growing beyond the cap", "/unsized", 10000, "the package is more than the 10000 bytes allowed", 10000},
        {"announced beyond the free space", "/huge", std::numeric_limits<std::uint64_t>::max(),
         "not enough free space for the package: it needs " + std::to_string(beyond_free) + " bytes", 0},
        {"within the cap", "/sized", 64 * 1024, "", 64 * 1024},
    };
    for (const auto& c : cases) {
        Sink sink;
        auto got = download(http(c.path), "application/octet-stream", options, sink.fd, {}, c.cap);
        if (c.says.empty()) {
            EXPECT_TRUE(got) << c.name << ": " << got.error();
        } else {
            ASSERT_FALSE(got) << c.name;
            // A prefix match, so the message may go on after the expected part.
            EXPECT_EQ(got.error().rfind(c.says, 0), 0u) << c.name << ": " << got.error();
        }
        EXPECT_LE(sink.size(), c.most_written) << c.name;
    }

    // The manifest has its own cap, announced or not.
    for (const char* path : {"/sized", "/unsized"}) {
        // get_text is given a 1000 byte cap and must refuse both the announced and the chunked
        // body with the same message.
        auto text = get_text(http(path), "application/json", options, 1000);
        ASSERT_FALSE(text) << path;
        EXPECT_EQ(text.error(), "the answer is larger than 1000 bytes") << path;
    }
}

}  // namespace
