#pragma once

#include <string>
#include <string_view>

namespace quorvane_lib::config {

// The origins that vary with the run: where local media are served (the loopback asset
// server, port chosen at start) and, when the page reaches the native side over HTTP
// (the end-to-end harness), that origin. Empty means none.
struct PageOrigins {
    std::string_view asset;
    std::string_view ipc;
};

// The page's content-security policy: seven directives, in order, joined by "; ".
std::string content_security_policy(const PageOrigins& origins);
// The policy for a page loaded from the development server.
std::string development_security_policy(const PageOrigins& origins);

// Every HTTPS host under the Civitai service's domain: its image servers.
inline constexpr std::string_view kCivitaiHosts = "https://*.civitai.com";
inline constexpr std::string_view kDevServer = "http://localhost:1430/";
inline constexpr std::string_view kFrontendDist = "../dist";

}  // namespace quorvane_lib::config
