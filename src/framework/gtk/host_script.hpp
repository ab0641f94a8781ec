#pragma once

#include <string>
#include <string_view>
#include <vector>
#include <cstdint>

namespace quorvane_lib::framework::gtk {

// The name of the script-message handler the page's calls go through.
inline constexpr const char* kMessageHandler = "quorvane";

// The script injected at document start into each window's top frame: it defines
// `window.__QUORVANE_HOST__` with invoke, listen, isFullscreen, onResized, isCovered,
// onCoveredChanged and assetBase.
std::string host_script(std::string_view asset_base);

// The script that tells the page whether another window covers its window whole.
std::string covered_script(bool covered);

// The script that hands one event to the page's listeners with these ids.
std::string delivery_script(std::string_view payload_json, const std::vector<std::uint64_t>& listeners);

// What a call's reply looks like to the page: {"ok": bool, "json": the reply's JSON text}.
std::string reply_envelope(bool ok, std::string_view json);

}  // namespace quorvane_lib::framework::gtk
