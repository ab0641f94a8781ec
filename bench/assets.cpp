// Our loopback asset server against nginx serving the same folder with a worker per core,
// measured in the same run: 8 concurrent keep-alive clients fetch every small image of the
// corpus, then ranges of one large video. Each side is measured twice after a warm-up; the
// better run counts. Last, a flood: 2,000 idle connections are opened and held, and one image
// is fetched over a connection the page already had, then again over a new connection one
// second after the flood is released.
//
// Usage: bench_assets <corpus folder> <list of image names> <video name> <nginx port>

#include <fmt/format.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>
#include <arpa/inet.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "config/asset_scope.hpp"
#include "framework/asset_scope.hpp"
#include "framework/assets/asset_server.hpp"
#include "library/probe/content_type.hpp"

namespace {

using namespace quorvane_lib;
namespace fs = std::filesystem;

constexpr int kClients = 8;
constexpr std::uint64_t kRangeLength = 4u << 20;
constexpr int kRangesPerClient = 40;
constexpr int kFloodConnections = 2000;

[[noreturn]] void die(const std::string& what) {
    fmt::print(stderr, "assets benchmark: {}\n", what);
    std::exit(1);
}

// One persistent HTTP/1.1 connection that asks for one thing at a time and reads the
// whole answer, counting its body bytes.
class Client {
public:
    explicit Client(std::uint16_t port) : host_(fmt::format("127.0.0.1:{}", port)) {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (fd_ < 0 || ::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) die("cannot connect");
        int on = 1;
        ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    }
    ~Client() { ::close(fd_); }
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;

    // Answers the body length; dies on anything but the expected status.
    std::uint64_t fetch(const std::string& target, const std::string& range, int expected_status) {
        std::string request = "GET " + target + " HTTP/1.1\r\nHost: " + host_ + "\r\n";
        if (!range.empty()) request += "Range: " + range + "\r\n";
        request += "\r\n";
        for (std::size_t sent = 0; sent < request.size();) {
            const ssize_t n = ::send(fd_, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
            if (n <= 0) die("send failed");
            sent += static_cast<std::size_t>(n);
        }
        std::size_t end;
        while ((end = buffer_.find("\r\n\r\n")) == std::string::npos) fill();
        const std::string head = buffer_.substr(0, end);
        buffer_.erase(0, end + 4);
        const int status = head.size() > 12 ? std::atoi(head.c_str() + 9) : 0;
        if (status != expected_status) die(fmt::format("{} answered {} for {}", host_, status, target));
        std::string lower = head;
        for (auto& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        const auto at = lower.find("\r\ncontent-length:");
        if (at == std::string::npos) die("answer without Content-Length");
        const std::uint64_t length = std::strtoull(lower.c_str() + at + 17, nullptr, 10);
        std::uint64_t remaining = length;
        const std::uint64_t buffered = std::min<std::uint64_t>(remaining, buffer_.size());
        buffer_.erase(0, buffered);
        remaining -= buffered;
        while (remaining > 0) {
            const ssize_t n = ::recv(fd_, scratch_, std::min<std::uint64_t>(sizeof scratch_, remaining), 0);
            if (n <= 0) die("connection closed inside a body");
            remaining -= static_cast<std::uint64_t>(n);
        }
        return length;
    }

private:
    void fill() {
        const ssize_t n = ::recv(fd_, scratch_, sizeof scratch_, 0);
        if (n <= 0) die("connection closed before the headers");
        buffer_.append(scratch_, static_cast<std::size_t>(n));
    }

    std::string host_;
    int fd_ = -1;
    std::string buffer_;
    char scratch_[1 << 18];
};

struct Side {
    const char* name;
    std::uint16_t port;
    std::function<std::string(const std::string&)> target;  // URL path of a corpus file
};

struct Figures {
    double seconds;
    std::uint64_t requests;
    std::uint64_t bytes;
};

// Runs `work(client index, client)` on kClients threads at once and times the whole.
Figures in_parallel(const Side& side, const std::function<Figures(int, Client&)>& work) {
    std::vector<Figures> each(kClients);
    std::vector<std::unique_ptr<Client>> clients;
    for (int i = 0; i < kClients; ++i) clients.push_back(std::make_unique<Client>(side.port));
    const auto start = std::chrono::steady_clock::now();
    std::vector<std::thread> threads;
    for (int i = 0; i < kClients; ++i) threads.emplace_back([&, i] { each[i] = work(i, *clients[i]); });
    for (auto& thread : threads) thread.join();
    Figures total{std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 0, 0};
    for (const auto& f : each) {
        total.requests += f.requests;
        total.bytes += f.bytes;
    }
    return total;
}

Figures images(const Side& side, const std::vector<std::string>& names) {
    return in_parallel(side, [&](int index, Client& client) {
        Figures f{0, 0, 0};
        // Every client fetches every image, each starting at its own place in the list.
        const std::size_t offset = names.size() * static_cast<std::size_t>(index) / kClients;
        for (std::size_t i = 0; i < names.size(); ++i) {
            f.bytes += client.fetch(side.target(names[(offset + i) % names.size()]), "", 200);
            ++f.requests;
        }
        return f;
    });
}

Figures video_ranges(const Side& side, const std::string& video, std::uint64_t size) {
    return in_parallel(side, [&](int index, Client& client) {
        Figures f{0, 0, 0};
        std::mt19937_64 random(static_cast<std::uint64_t>(index) + 1);  // the same offsets on both sides
        for (int i = 0; i < kRangesPerClient; ++i) {
            const std::uint64_t first = random() % (size - kRangeLength);
            const std::string range = fmt::format("bytes={}-{}", first, first + kRangeLength - 1);
            f.bytes += client.fetch(side.target(video), range, 206);
            ++f.requests;
        }
        return f;
    });
}

// The better of two timed runs after one untimed warm-up.
Figures best_of_two(const std::function<Figures()>& run) {
    run();
    const Figures a = run();
    const Figures b = run();
    return a.seconds <= b.seconds ? a : b;
}

double milliseconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

struct Flood {
    double held_ms;   // one image over an open connection while the flood is held
    double after_ms;  // one image over a new connection a second after it was released
    int shed;         // flood connections the server closed at once
};

// One request over a new connection; false when the server closed it unanswered (as it does
// while it is still at its connection cap).
bool answered_on_new_connection(std::uint16_t port, const std::string& target) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bool ok = false;
    if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
        const std::string request =
            fmt::format("GET {} HTTP/1.1\r\nHost: 127.0.0.1:{}\r\nConnection: close\r\n\r\n", target, port);
        char head[12];
        ok = ::send(fd, request.data(), request.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(request.size()) &&
             ::recv(fd, head, sizeof head, MSG_WAITALL) == sizeof head && std::string(head, 12) == "HTTP/1.1 200";
    }
    if (fd >= 0) ::close(fd);
    return ok;
}

// Idle connections that send nothing, as a local attacker would open them.
Flood flood(const Side& side, const std::string& image) {
    Client page(side.port);  // the page's connection, open before the flood
    page.fetch(side.target(image), "", 200);
    std::vector<int> idle;
    for (int i = 0; i < kFloodConnections; ++i) {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(side.port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            die(fmt::format("flood connection {} failed", i));
        }
        idle.push_back(fd);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(500));  // the server has met them all
    int shed = 0;
    for (int fd : idle) {
        char byte;
        if (::recv(fd, &byte, 1, MSG_DONTWAIT) == 0) ++shed;
    }
    auto start = std::chrono::steady_clock::now();
    page.fetch(side.target(image), "", 200);
    const double held_ms = milliseconds_since(start);
    for (int fd : idle) ::close(fd);
    std::this_thread::sleep_for(std::chrono::seconds(1));
    // Until the server has seen every flood connection close it may still be at its cap: the
    // figure is the time until a new connection is answered, retries included.
    start = std::chrono::steady_clock::now();
    while (!answered_on_new_connection(side.port, side.target(image))) {
        if (milliseconds_since(start) > 30000) die("no answer within 30 s after the flood");
    }
    return Flood{held_ms, milliseconds_since(start), shed};
}

std::string encode_path(const fs::path& path) {
    std::string out;
    for (unsigned char c : path.string()) {
        if (std::isalnum(c) || c == '/' || c == '-' || c == '_' || c == '.' || c == '~') {
            out.push_back(static_cast<char>(c));
        } else {
            out += fmt::format("%{:02X}", c);
        }
    }
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 5) die("usage: bench_assets <corpus folder> <list of image names> <video name> <nginx port>");
    const fs::path corpus = fs::canonical(argv[1]);
    std::vector<std::string> names;
    std::ifstream list(argv[2]);
    for (std::string line; std::getline(list, line);) {
        if (!line.empty()) names.push_back(line);
    }
    const std::string video = argv[3];
    const auto nginx_port = static_cast<std::uint16_t>(std::atoi(argv[4]));
    if (names.empty()) die("no image names");
    const std::uint64_t video_size = fs::file_size(corpus / video);
    if (video_size <= kRangeLength) die("the video is too small");
    // The flood's client side needs more descriptors than the usual soft limit, as the
    // program raises its own at start-up.
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) == 0) {
        limit.rlim_cur = limit.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &limit);
    }

    // The program's own scope, with its whole deny list and its filter by name, judging every
    // request as there.
    const char* home = std::getenv("HOME");
    framework::AssetScope scope(
        config::resolved_asset_scope({corpus / ".data", corpus, home != nullptr ? home : "/nonexistent"}));
    scope.allow_directory(corpus);
    framework::assets::AssetServer server(scope, library::probe::asset_content_type, "quorvane://app");
    if (auto started = server.start(); !started) die(started.error().message);
    const std::string token_prefix = server.base_url().substr(server.origin().size());

    const Side ours{"ours", server.port(), [&](const std::string& name) { return token_prefix + encode_path(corpus / name); }};
    const Side nginx{"nginx", nginx_port, [](const std::string& name) { return "/" + encode_path(name); }};

    std::uint64_t image_bytes = 0;
    for (const auto& name : names) image_bytes += fs::file_size(corpus / name);
    fmt::print("corpus: {} images ({:.1f} KiB on average), video {:.0f} MiB; {} clients; nginx with a worker per core\n",
               names.size(), static_cast<double>(image_bytes) / static_cast<double>(names.size()) / 1024.0,
               static_cast<double>(video_size) / (1 << 20), kClients);

    const Figures ours_images = best_of_two([&] { return images(ours, names); });
    const Figures nginx_images = best_of_two([&] { return images(nginx, names); });
    const Figures ours_video = best_of_two([&] { return video_ranges(ours, video, video_size); });
    const Figures nginx_video = best_of_two([&] { return video_ranges(nginx, video, video_size); });

    auto rps = [](const Figures& f) { return static_cast<double>(f.requests) / f.seconds; };
    auto mibs = [](const Figures& f) { return static_cast<double>(f.bytes) / (1 << 20) / f.seconds; };
    for (const auto& [label, f] : {std::pair{"images, ours ", ours_images}, std::pair{"images, nginx", nginx_images},
                                   std::pair{"video,  ours ", ours_video}, std::pair{"video,  nginx", nginx_video}}) {
        fmt::print("{}  {:7} requests  {:8.1f} MiB  {:7.3f} s  {:9.0f} req/s  {:8.1f} MiB/s\n", label, f.requests,
                   static_cast<double>(f.bytes) / (1 << 20), f.seconds, rps(f), mibs(f));
    }

    const Flood held = flood(ours, names.front());
    fmt::print("flood, ours: {} idle connections, {} closed by the server at once; one image {:.1f} ms while "
               "held (open connection), {:.1f} ms one second after (new connection)\n",
               kFloodConnections, held.shed, held.held_ms, held.after_ms);

    fmt::print("result: files={} ours_rps={:.0f} nginx_rps={:.0f} rps_ratio={:.2f} ours_mibs={:.0f} nginx_mibs={:.0f} "
               "mibs_ratio={:.2f} flood_held_ms={:.1f} flood_after_ms={:.1f}\n",
               names.size(), rps(ours_images), rps(nginx_images), rps(ours_images) / rps(nginx_images), mibs(ours_video),
               mibs(nginx_video), mibs(ours_video) / mibs(nginx_video), held.held_ms, held.after_ms);
    return 0;
}
