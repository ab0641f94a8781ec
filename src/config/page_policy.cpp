/*
 * Builds the page's content-security policy text from a fixed list of directives, each a name
 * followed by its sources. release_directives fills in the run's asset and IPC origins, and join
 * turns the list into "name src src; name src" text. The development variant edits a copy of the
 * same list before joining, so both policies keep the same directive order.
 */
#include "config/page_policy.hpp"

#include <initializer_list>
#include <utility>
#include <vector>

namespace quorvane_lib::config {

namespace {

struct Directive {
    std::string_view name;
    std::vector<std::string_view> sources;
};

std::string join(const std::vector<Directive>& directives) {
    std::string policy;
    for (const auto& directive : directives) {
        if (!policy.empty()) policy += "; ";
        policy += directive.name;
        for (auto source : directive.sources) {
            // An origin that is not in use is empty and is dropped here: with ipc "" the directive
            // stays "connect-src 'self'", with no stray blank.
            if (source.empty()) continue;
            policy += ' ';
            policy += source;
        }
    }
    return policy;
}

std::vector<Directive> release_directives(const PageOrigins& o) {
    return {
        {"default-src", {"'self'"}},
        {"connect-src", {"'self'", o.ipc}},
        {"img-src", {"'self'", "data:", "blob:", o.asset, kCivitaiHosts}},
        {"media-src", {"'self'", o.asset, kCivitaiHosts}},
        {"font-src", {"'self'"}},
        {"style-src", {"'self'", "'unsafe-inline'"}},
        {"script-src", {"'self'"}},
    };
}

}  // namespace

std::string content_security_policy(const PageOrigins& origins) { return join(release_directives(origins)); }

std::string development_security_policy(const PageOrigins& origins) {
    constexpr std::string_view dev = "http://localhost:1430";
    auto directives = release_directives(origins);
    for (auto& d : directives) {
        // Inserting at begin() + 1 keeps 'self' first. It relies on every directive already
        // holding 'self', so font-src becomes "'self' data:". Every directive then gets the dev
        // server appended, and connect-src also gets the two websocket origins.
        if (d.name == "font-src") d.sources.insert(d.sources.begin() + 1, "data:");
        if (d.name == "script-src") d.sources.insert(d.sources.begin() + 1, "'unsafe-eval'");
        d.sources.push_back(dev);
        if (d.name == "connect-src") {
            d.sources.push_back("ws://localhost:1430");
            d.sources.push_back("ws://localhost:1431");
        }
    }
    return join(directives);
}

}  // namespace quorvane_lib::config
