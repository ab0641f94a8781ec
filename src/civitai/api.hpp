#pragma once

#include <cstdint>
#include <string_view>

#include "civitai/client.hpp"
#include "civitai/page.hpp"
#include "civitai/url.hpp"
#include "error/result.hpp"

namespace quorvane_lib::civitai::api {

// The images request for `query` at `endpoint`: limit=60, period, sort, browsingLevel and,
// when the query has a non-empty one, cursor, form-encoded in that order. A level outside
// 1..31 is refused (InvalidInput, no_content_rating) before anything else.
Result<Url> request_url(const CivitaiQuery& query, std::string_view endpoint);

// One page of the feed through the client (Accept: application/json, the client's limit on
// the whole request, counted from this call). The body is read before the status is looked
// at; one longer than the client's answer limit is dropped as soon as it gets there (Network,
// err_civitai_unreadable with response_too_large). Every item's "favorite" is false.
Result<CivitaiPage> fetch_images(const CivitaiClient& client, const CivitaiQuery& query);

// Network with err_civitai_status; the detail is the first string found at "/error",
// "/message" or "/error/message" of a JSON body.
AppError http_error(std::uint16_t status, std::string_view body);

// Reads a response body: items without a usable url or with an unknown type are dropped,
// widths and heights below 1 become 1; anything of the wrong type, a missing id or a key
// given twice makes the body unreadable (Network, err_civitai_unreadable).
Result<CivitaiPage> parse_page(std::string_view body);

// Network with err_civitai_access: "timed out" before "couldn't connect" before libcurl's text.
AppError network_error(const NetworkFailure& failure);

}  // namespace quorvane_lib::civitai::api
