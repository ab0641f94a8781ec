/*
 * Adds the loopback address to a proxy exemption list unless some entry, trimmed of spaces and
 * tabs, already is that address or "*", and writes the result back to both spellings of the
 * variable.
 */
#include "framework/assets/loopback_proxy.hpp"

#include <cstdlib>

namespace quorvane_lib::framework::assets {

namespace {

constexpr std::string_view kLoopback = "127.0.0.1";

std::string_view trimmed(std::string_view text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) return {};
    const auto last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

bool already_exempt(std::string_view list) {
    while (!list.empty()) {
        const auto comma = list.find(',');
        const auto entry = trimmed(list.substr(0, comma));
        if (entry == kLoopback || entry == "*") return true;
        if (comma == std::string_view::npos) break;
        list.remove_prefix(comma + 1);
    }
    return false;
}

}  // namespace

std::string exempt_loopback(std::string_view list) {
    if (already_exempt(list)) return std::string(list);
    if (trimmed(list).empty()) return std::string(kLoopback);
    return std::string(list) + "," + std::string(kLoopback);
}

void exempt_loopback_from_proxies() {
    for (const char* name : {"no_proxy", "NO_PROXY"}) {
        const char* current = std::getenv(name);
        const std::string value = exempt_loopback(current == nullptr ? "" : current);
        setenv(name, value.c_str(), 1);
    }
}

}  // namespace quorvane_lib::framework::assets
