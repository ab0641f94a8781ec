#pragma once

// An HTTPS server on 127.0.0.1 inside the test process, with a certificate made by the
// openssl tool for the made-up hosts the client is pointed at. Every name resolves to
// loopback through the client's resolve overrides, so nothing leaves the machine.

#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "civitai/client.hpp"
#include "support/temp_dir.hpp"

namespace quorvane_test {

inline constexpr const char* kApiHost = "api.test";
inline constexpr const char* kImageHost = "images.test";
inline constexpr const char* kOtherImageHost = "cache.test";
inline constexpr const char* kForeignHost = "elsewhere.test";  // in the certificate, not an image host

// One self-signed certificate for the test program, valid for the hosts above.
struct TestCertificate {
    TempDir dir;
    std::string cert = (dir / "cert.pem").string();
    std::string key = (dir / "key.pem").string();

    TestCertificate() {
        const std::string command =
            "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2 -subj /CN=api.test"
            " -addext subjectAltName=DNS:api.test,DNS:images.test,DNS:cache.test,DNS:elsewhere.test"
            " -keyout '" + key + "' -out '" + cert + "' 2>/dev/null";
        if (std::system(command.c_str()) != 0) throw std::runtime_error("openssl could not make a test certificate");
    }
    // Made once per test program and removed with its folder when the program ends.
    static const TestCertificate& get() {
        static const TestCertificate made;
        return made;
    }
};

// What the server saw of one request.
struct SeenRequest {
    std::string host;
    std::string target;  // path and query exactly as sent
    std::string user_agent;
    std::string accept;
};

class HttpsServer {
public:
    HttpsServer() : server_(TestCertificate::get().cert.c_str(), TestCertificate::get().key.c_str()) {
        // Enough threads that requests held open by a test never keep others from an answer.
        server_.new_task_queue = [] { return new httplib::ThreadPool(32); };
        // Noted before the request is answered, so that a client that has its answer finds it noted.
        server_.set_pre_routing_handler([this](const httplib::Request& request, httplib::Response&) {
            std::lock_guard lock(mutex_);
            seen_.push_back({request.get_header_value("Host"), request.target, request.get_header_value("User-Agent"),
                             request.get_header_value("Accept")});
            return httplib::Server::HandlerResponse::Unhandled;
        });
    }
    ~HttpsServer() { stop(); }

    httplib::Server& routes() { return server_; }

    void start() {
        port_ = server_.bind_to_any_port("127.0.0.1");
        ASSERT_GT(port_, 0);
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!server_.is_running() && std::chrono::steady_clock::now() < limit)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    void stop() {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
            released_ = true;
        }
        woken_.notify_all();
        if (thread_.joinable()) {
            server_.stop();
            thread_.join();
        }
    }

    int port() const { return port_; }
    std::string url(const char* host, const std::string& path) const {
        return "https://" + std::string(host) + ":" + std::to_string(port_) + path;
    }
    std::vector<SeenRequest> seen() const {
        std::lock_guard lock(mutex_);
        return seen_;
    }

    // Waits up to `time` (less when the server stops): handlers that stall use it, so
    // that the end of a test never waits for them.
    void pause(std::chrono::milliseconds time) {
        std::unique_lock lock(mutex_);
        woken_.wait_for(lock, time, [&] { return stopping_; });
    }
    // Answers the test holds open: each handler counts itself in with held_in(), then keeps
    // its answer going while wait_released() says false, until release() or the server's end.
    void held_in() {
        {
            std::lock_guard lock(mutex_);
            ++held_;
        }
        woken_.notify_all();
    }
    bool wait_released(std::chrono::milliseconds time) {
        std::unique_lock lock(mutex_);
        return woken_.wait_for(lock, time, [&] { return released_; });
    }
    // For the next round of held answers, once the last round's have ended.
    void rearm() {
        std::lock_guard lock(mutex_);
        released_ = false;
        held_ = 0;
    }
    void release() {
        {
            std::lock_guard lock(mutex_);
            released_ = true;
        }
        woken_.notify_all();
    }
    // Waits up to ten seconds until `count` handlers are holding; whether they are.
    bool wait_held(std::size_t count) {
        std::unique_lock lock(mutex_);
        return woken_.wait_for(lock, std::chrono::seconds(10), [&] { return held_ >= count; });
    }
    std::size_t held() const {
        std::lock_guard lock(mutex_);
        return held_;
    }

    // Client options for this server: scaled limits, the test certificate as the only
    // trusted one, every test host resolved to 127.0.0.1, no proxy.
    quorvane_lib::civitai::ClientOptions options() const {
        quorvane_lib::civitai::ClientOptions o;
        o.images_endpoint = url(kApiHost, "/api/v1/images");
        o.image_hosts = {kImageHost, kOtherImageHost};
        o.connect_timeout = std::chrono::milliseconds(1'000);
        o.idle_timeout = std::chrono::milliseconds(1'000);
        o.images_timeout = std::chrono::milliseconds(2'500);
        o.download_limit = 1'000;
        o.ca_file = TestCertificate::get().cert;
        o.system_proxy = false;
        for (const char* host : {kApiHost, kImageHost, kOtherImageHost, kForeignHost})
            o.resolve.push_back(std::string(host) + ":" + std::to_string(port_) + ":127.0.0.1");
        return o;
    }

private:
    httplib::SSLServer server_;
    std::thread thread_;
    int port_ = 0;
    mutable std::mutex mutex_;
    std::condition_variable woken_;
    bool stopping_ = false;              // guarded by mutex_
    bool released_ = false;              // guarded by mutex_
    std::size_t held_ = 0;               // guarded by mutex_
    std::vector<SeenRequest> seen_;      // guarded by mutex_
};

}  // namespace quorvane_test
