#include "framework/assets/answer.hpp"

#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <semaphore>
#include <span>
#include <thread>
#include <variant>
#include <vector>

#include "framework/assets/request.hpp"

namespace quorvane_lib::framework::assets {

namespace {

namespace fs = std::filesystem;

constexpr unsigned kOk = 200;
constexpr unsigned kPartialContent = 206;
constexpr unsigned kBadRequest = 400;
constexpr unsigned kForbidden = 403;
constexpr unsigned kNotFound = 404;
constexpr unsigned kMethodNotAllowed = 405;
constexpr unsigned kPayloadTooLarge = 413;
constexpr unsigned kRangeNotSatisfiable = 416;

// A refused request ends its connection: only a request that holds the token and is served keeps
// one. Otherwise anyone could keep a connection by sending a request now and then (each answer
// grants the next head the idle time again) and with enough of them hold every connection there is.
Answer refuse(unsigned status) {
    Answer reply;
    reply.status = status;
    reply.close = true;
    return reply;
}

bool all_digits(std::string_view text) {
    if (text.empty()) return false;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
    }
    return true;
}

bool is_hex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// Every "%" starts a two-digit escape. What the escapes stand for is judged later, and only
// for a request that holds the token.
bool well_escaped(std::string_view text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') continue;
        if (i + 2 >= text.size() || !is_hex(text[i + 1]) || !is_hex(text[i + 2])) return false;
        i += 2;
    }
    return true;
}

// A Host value is a name or an address, optionally followed by ":" and a port in digits.
bool host_well_formed(std::string_view host) {
    if (host.empty()) return false;
    const auto bracket = host.rfind(']');
    const auto colon = host.rfind(':');
    if (colon == std::string_view::npos || (bracket != std::string_view::npos && colon < bracket)) return true;
    return all_digits(host.substr(colon + 1));
}

bool starts_with_ignoring_case(std::string_view text, std::string_view lower) {
    if (text.size() < lower.size()) return false;
    for (std::size_t i = 0; i < lower.size(); ++i) {
        char c = text[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != lower[i]) return false;
    }
    return true;
}

// Reads until `length` bytes are in or the file ends; answers how many arrived.
std::size_t read_at(int fd, std::uint8_t* into, std::size_t length, std::uint64_t offset) {
    std::size_t got = 0;
    while (got < length) {
        const ssize_t n = ::pread(fd, into + got, length - got, static_cast<off_t>(offset + got));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += static_cast<std::size_t>(n);
    }
    return got;
}

// The page reads the pixels of a served picture to tell a picture cut short from a whole one,
// which works only for a format that holds no transparency: there a transparent pixel is one the
// engine never decoded. Only such content names the page's origin, which a cross-origin file
// needs for its pixels to be read. Of anything else (a transparent PNG saved under a JPEG's name)
// the page could not tell its own transparency from a missing part, so a load that asks for the
// pixels fails, and the page loads the file again plainly and shows it as it is. The content is
// judged by the file's first bytes alone: of bytes it does not know (an icon, which the engine
// draws with its transparency) the hook names the type the file's name gives.
bool holds_no_transparency(const Site& site, std::span<const std::uint8_t> head) {
    return site.content_type && site.content_type(head, {}) == "image/jpeg";
}

// A request without an Origin, a plain <img> or <video> load, gets the same answer as the page's
// own: the engine keeps that response and hands it to a later read of the same URL by the page,
// which would otherwise fail for want of the header. Another origin is told nothing.
void allow_page_origin(const Site& site, const RequestHead& request, std::span<const std::uint8_t> head,
                       Answer& reply) {
    if (site.page_origin.empty() || !holds_no_transparency(site, head)) return;
    reply.headers.emplace_back("Vary", "Origin");
    if (!request.origin || *request.origin == site.page_origin) {
        reply.headers.emplace_back("Access-Control-Allow-Origin", std::string(site.page_origin));
    }
}

// Larger files go out as they are: reading one whole into memory would cost more than it saves.
constexpr std::uint64_t kLargestReducible = 64ull * 1024 * 1024;

// A client that closed its end, or whose connection broke, no longer reads what is made for it.
// Bytes it sent after its request (one pipelined behind it) say it is still there. A client that
// only shut its sending side (legitimate once its request is sent) looks the same from here, so
// this is asked only of a request that had to wait, never of one that a free slot takes at once.
bool client_gone(int client) {
    if (client < 0) return false;
    char byte;
    ssize_t n;
    do {
        n = ::recv(client, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
    } while (n < 0 && errno == EINTR);
    return n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK);
}

// Reductions run at most one per core at a time, so a page asking for hundreds at once holds a
// bounded amount of memory. A request that finds every slot taken for this long (slow disks, a flood)
// gets the original instead: a slow file holds up only its own request.
constexpr auto kSlotWait = std::chrono::seconds(2);
// How often a waiting request looks whether its client is still there. One whose client left (a
// page scrolled past its pictures drops many loads at once) ends then: waiting out the whole time
// would keep its connection open, and a flood of them fills the cap on connections, which then
// turns live clients away.
constexpr auto kClientLook = std::chrono::milliseconds(50);

class ReductionSlot {
public:
    explicit ReductionSlot(int client) : held_(take(client)) {}
    ~ReductionSlot() {
        if (held_) slots().release();
    }
    ReductionSlot(const ReductionSlot&) = delete;
    ReductionSlot& operator=(const ReductionSlot&) = delete;
    explicit operator bool() const { return held_; }

private:
    static std::counting_semaphore<256>& slots() {
        static std::counting_semaphore<256> shared(std::clamp<std::ptrdiff_t>(std::thread::hardware_concurrency(), 1, 256));
        return shared;
    }
    // A free slot is taken at once. Otherwise one is waited for while the client stays, and a slot
    // that comes after the client left goes back at once to the pictures still wanted.
    static bool take(int client) {
        using Clock = std::chrono::steady_clock;
        if (slots().try_acquire()) return true;
        const auto until = Clock::now() + kSlotWait;
        while (!client_gone(client)) {
            const auto left = until - Clock::now();
            if (left <= Clock::duration::zero()) return false;
            if (slots().try_acquire_for(std::min<Clock::duration>(left, kClientLook))) {
                if (!client_gone(client)) return true;
                slots().release();
                return false;
            }
        }
        return false;
    }
    const bool held_;
};

// A reduced copy of `file`, or none to send the original. What was found for the same file as it
// is now (a copy, or that the original is as good) is kept and used again.
std::shared_ptr<const std::string> reduced(const Site& site, const ExactFile& file, unsigned fit, int client) {
    const auto key = ReducedCopies::key_of(file.fd(), fit);
    if (site.copies != nullptr && key) {
        if (auto known = site.copies->find(*key)) return *known;
    }
    if (file.size() > kLargestReducible) return nullptr;
    const ReductionSlot slot(client);
    if (!slot) return nullptr;
    std::vector<std::uint8_t> whole(static_cast<std::size_t>(file.size()));
    // A file that changed size under us is sent as it now is, and nothing is kept for it.
    if (read_at(file.fd(), whole.data(), whole.size(), 0) != whole.size()) return nullptr;
    std::shared_ptr<const std::string> made;
    if (auto copy = site.reducer.reduce(whole, fit)) made = std::make_shared<const std::string>(std::move(*copy));
    if (site.copies != nullptr && key) site.copies->keep(*key, made);
    return made;
}

Answer serve(const Site& site, const RequestHead& request, ExactFile file, const fs::path& canonical) {
    const auto range = parse_range(request.range, file.size());
    std::uint8_t head[kHeadLength];
    const std::size_t head_length = read_at(file.fd(), head, sizeof head, 0);
    std::string extension = canonical.extension().string();
    if (!extension.empty()) extension.erase(0, 1);
    const std::span<const std::uint8_t> first_bytes(head, head_length);
    std::string type = site.content_type ? site.content_type(first_bytes, extension) : "";
    Answer reply;
    // A reduced copy has the original's type, so what the answer holds is known here.
    allow_page_origin(site, request, first_bytes, reply);

    // A smaller picture is made only for a load of the whole file, and a HEAD describes what that
    // load gets; a ranged read is answered from the original, whose size and bytes it describes.
    if (request.fit && site.reducer && std::holds_alternative<WholeFile>(range) && site.reducer.takes(type)) {
        if (auto bytes = reduced(site, file, *request.fit, request.client)) {
            reply.status = kOk;
            reply.headers.emplace_back("Content-Type", type);
            reply.headers.emplace_back("X-Content-Type-Options", "nosniff");
            reply.length = bytes->size();
            reply.bytes = std::move(bytes);
            return reply;
        }
    }

    reply.headers.emplace_back("Accept-Ranges", "bytes");
    if (std::holds_alternative<Unsatisfiable>(range)) {
        reply.status = kRangeNotSatisfiable;
        reply.close = true;
        reply.headers.emplace_back("Content-Range", "bytes */" + std::to_string(file.size()));
        return reply;
    }
    reply.headers.emplace_back("Content-Type", type.empty() ? "application/octet-stream" : type);
    reply.headers.emplace_back("X-Content-Type-Options", "nosniff");

    if (const auto* part = std::get_if<ByteRange>(&range)) {
        reply.status = kPartialContent;
        reply.first = part->first;
        reply.length = part->length();
        reply.headers.emplace_back("Content-Range", "bytes " + std::to_string(part->first) + "-" +
                                                        std::to_string(part->last) + "/" + std::to_string(file.size()));
    } else {
        reply.status = kOk;
        reply.length = file.size();
    }
    reply.file.emplace(std::move(file));
    return reply;
}

}  // namespace

bool announces_body(const RequestHead& request) {
    return request.repeated || request.transfer_encoding ||
           (request.content_length && request.content_length->find_first_not_of('0') != std::string_view::npos);
}

Answer answer(const Site& site, const RequestHead& request) {
    // A body is never read: whatever announces one is refused at its head, and the
    // connection closes so that the unread bytes are not taken for the next request.
    if (announces_body(request)) {
        return refuse(request.repeated || request.transfer_encoding ? kBadRequest : kPayloadTooLarge);
    }

    // A page of another site that a rebinding name points at us sends its own Host.
    if (!request.host) return refuse(kForbidden);
    if (!host_well_formed(*request.host)) return refuse(kBadRequest);
    if (*request.host != site.host) return refuse(kForbidden);
    std::string_view path = request.target;
    // A target in absolute form names its own host, which then is the one addressed.
    if (starts_with_ignoring_case(path, "http://")) {
        path.remove_prefix(7);
        const auto slash = path.find('/');
        if (path.substr(0, slash) != site.host) return refuse(kForbidden);
        path = slash == std::string_view::npos ? std::string_view() : path.substr(slash);
    }
    if (!well_escaped(path)) return refuse(kBadRequest);

    // Without the token nothing is told, not even whether the path is well formed.
    const auto parts = split_token(path);
    if (!parts || !same_token(parts->token, site.token)) return refuse(kNotFound);

    if (request.method != "GET" && request.method != "HEAD") {
        auto reply = refuse(kMethodNotAllowed);
        reply.headers.emplace_back("Allow", "GET, HEAD");
        return reply;
    }

    auto decoded = decode_file_path(parts->rest);
    if (const auto* fault = std::get_if<PathFault>(&decoded)) {
        return refuse(*fault == PathFault::Traversal ? kForbidden : kBadRequest);
    }
    auto judgement = site.scope.judge(std::get<fs::path>(decoded));
    using Verdict = AssetScope::Judgement::Verdict;
    if (judgement.verdict == Verdict::Missing) return refuse(kNotFound);
    if (judgement.verdict != Verdict::Allowed) return refuse(kForbidden);

    auto opened = ExactFile::open(judgement.canonical);
    if (const auto* fault = std::get_if<ExactFile::Fault>(&opened)) {
        return refuse(*fault == ExactFile::Fault::Missing ? kNotFound : kForbidden);
    }
    return serve(site, request, std::move(std::get<ExactFile>(opened)), judgement.canonical);
}

}  // namespace quorvane_lib::framework::assets
