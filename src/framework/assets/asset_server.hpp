#pragma once

// The loopback HTTP server through which the page loads local media files. WebKit plays
// <video> only from http(s), so files go out over 127.0.0.1 rather than the page's own
// scheme. Every URL carries a random secret as its first path segment; the Host header
// must name the server itself; a file is served only when the asset scope allows its
// canonical path, and it is then opened at exactly that path, refusing any link.
//
// Anyone on the machine may connect, so what a connection can cost is bounded: a connection
// from another user's socket is closed as it is accepted, and for the others there is a cap on
// open connections, an idle timeout, a request head bounded in size and in time, no request
// body at all, and a connection only outlives a request that holds the token and is served.
// Each connection is answered on a thread of its own, so a file on a slow disk holds up
// only the request that reads it.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "framework/asset_scope.hpp"
#include "framework/error.hpp"

namespace quorvane_lib::framework::assets {

// Names the Content-Type of a file from its first bytes (at most kHeadLength of them) and the
// extension of its name (without the point). An empty answer sends "application/octet-stream".
// Called on the server's threads, so it must be safe to call concurrently.
using ContentTypeHook = std::function<std::string(std::span<const std::uint8_t> head, std::string_view extension)>;
inline constexpr std::size_t kHeadLength = 64;

// Smaller pictures for requests that name the longer side they need ("?fit=<pixels>"). `takes`
// says whether files of a Content-Type can be reduced at all (no other file is read for it);
// `reduce` makes a picture of that same type from the whole file's bytes, or none to send the
// original. Both are called on the server's threads, so they must be safe to call concurrently.
struct Reducer {
    std::function<bool(std::string_view content_type)> takes;
    std::function<std::optional<std::string>(std::span<const std::uint8_t> file, unsigned fit)> reduce;
    explicit operator bool() const { return takes && reduce; }
};

// Past `connections` open connections a new one is accepted and closed at once; a connection
// that sends nothing for `idle` is closed. A request's whole head must be in within `head`: the
// first from the connection's start, each later one on a kept-alive connection from the end of
// the answer before it plus `idle`, the wait between requests the idle timeout already allows.
// A connection that misses its deadline is closed, however steadily its bytes trickle in.
struct ConnectionLimits {
    unsigned connections = 256;
    std::chrono::seconds idle{30};
    std::chrono::milliseconds head{5000};
};

class AssetServer {
public:
    // `scope` is consulted on every request, so folders granted later are served at once;
    // it must outlive the server. `page_origin` (such as "quorvane://app") is the one origin
    // whose page may read the pixels of a served JPEG (of no other format); empty allows none.
    // Without `reduce` every request gets the original.
    AssetServer(const AssetScope& scope, ContentTypeHook content_type, std::string page_origin,
                ConnectionLimits limits = {}, Reducer reducer = {});
    ~AssetServer();  // stops
    AssetServer(const AssetServer&) = delete;
    AssetServer& operator=(const AssetServer&) = delete;

    // Binds 127.0.0.1 on a free port and serves from threads of its own, never the window's
    // loop. Fails when the socket cannot be bound; starting a running server changes nothing.
    Result<void> start();
    // Closes the socket and every open connection and joins the threads, waiting for a
    // request that is still reading its file. Idempotent.
    void stop();

    bool running() const;
    // "http://127.0.0.1:<port>": the source the content-security policy names.
    std::string origin() const;
    // origin() + "/" + the token: the page's asset base; a file's URL is this followed by
    // its absolute path with every segment percent-encoded.
    std::string base_url() const;
    std::uint16_t port() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace quorvane_lib::framework::assets
