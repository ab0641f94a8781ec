#pragma once

// What the asset server answers to one request, decided from the request's head alone and
// kept apart from the HTTP library: the checks, in the order they run, and the file to send.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "framework/asset_scope.hpp"
#include "framework/assets/asset_server.hpp"
#include "framework/assets/open_exact.hpp"
#include "framework/assets/reduced_copies.hpp"

namespace quorvane_lib::framework::assets {

// The parts of a request head the answer depends on, as sent.
struct RequestHead {
    std::string_view method;
    std::string_view target;  // the request target without its query, escapes kept
    std::optional<std::string_view> host;
    std::optional<std::string_view> range;
    std::optional<std::string_view> content_length;
    std::optional<std::string_view> transfer_encoding;
    std::optional<std::string_view> origin;
    // The longer side the page needs, from the "fit" query argument.
    std::optional<unsigned> fit;
    // Host or Content-Length sent more than once: the lookups above see only the first,
    // while whatever else reads the request may take another.
    bool repeated = false;
    // The connection's socket, looked at to tell whether the client is still there before a
    // reduction; -1 when unknown.
    int client = -1;
};

// What one server instance knows: whom it trusts and what it serves.
struct Site {
    const AssetScope& scope;
    const ContentTypeHook& content_type;
    std::string_view token;
    std::string_view host;  // "127.0.0.1:<port>", the only Host accepted
    std::string_view page_origin;  // the one origin allowed to read what is served; empty: none
    const Reducer& reducer;
    ReducedCopies* copies;  // none: nothing is kept
};

struct Answer {
    unsigned status = 500;
    std::vector<std::pair<std::string, std::string>> headers;
    // The body: `length` bytes of `file` from `first`, or `bytes` made for this answer. None of
    // them for an empty body.
    std::optional<ExactFile> file;
    std::shared_ptr<const std::string> bytes;
    std::uint64_t first = 0;
    std::uint64_t length = 0;
    // The connection ends after this answer: every refusal (4xx), which also leaves a body
    // that was announced unread.
    bool close = false;
};

// A request that announces a body, which is never read, or whose framing is in doubt: it
// is refused at its head.
bool announces_body(const RequestHead& request);

// Runs on the connection's own thread: it may open, read and wait on the file, which holds
// up no other connection.
Answer answer(const Site& site, const RequestHead& request);

}  // namespace quorvane_lib::framework::assets
