#pragma once

#include <string>
#include <string_view>

namespace quorvane_lib::framework::assets {

// The asset server listens on 127.0.0.1 only, which no proxy can reach: a page request for a
// local picture that went through the user's HTTP proxy would fail and leave the grid blank.
// The web view's network process takes its proxy from the environment it inherits, so the
// loopback address joins the proxy exemption list there, next to whatever the user listed.

// The comma-separated exemption list `list` with 127.0.0.1 added, unless it already exempts it
// (by that address or by "*").
std::string exempt_loopback(std::string_view list);

// Applies exempt_loopback to no_proxy and NO_PROXY. Changes the process environment: call it
// before any other thread starts.
void exempt_loopback_from_proxies();

}  // namespace quorvane_lib::framework::assets
