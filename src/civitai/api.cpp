/*
 * Builds the images request for a query and fetches one page through the client. request_url
 * checks the content level and then form-encodes the parameters onto the endpoint. fetch_images
 * passes WholeBody to the client as its receiver, so the whole body is collected whatever the
 * status. It then hands a 2xx body to parse_page and any other body to http_error. Transport
 * failures become Network errors through network_error, and request-building failures stay
 * Internal or InvalidInput.
 */
#include "civitai/api.hpp"

#include <string>
#include <utility>
#include <vector>

#include "civitai/form_urlencoded.hpp"
#include "i18n/locale.hpp"
#include "i18n/messages.hpp"

namespace quorvane_lib::civitai::api {

namespace {

std::string_view period_value(settings::CivitaiPeriod period) {
    switch (period) {
        case settings::CivitaiPeriod::Day: return "Day";
        case settings::CivitaiPeriod::Week: return "Week";
        case settings::CivitaiPeriod::Month: return "Month";
        case settings::CivitaiPeriod::Year: return "Year";
        case settings::CivitaiPeriod::AllTime: return "AllTime";
    }
    // Reached only by a value outside the listed enumerators, which then asks for a month.
    return "Month";
}

std::string_view sort_value(settings::CivitaiSort sort) {
    switch (sort) {
        case settings::CivitaiSort::MostReactions: return "Most Reactions";
        case settings::CivitaiSort::MostComments: return "Most Comments";
        case settings::CivitaiSort::MostCollected: return "Most Collected";
        case settings::CivitaiSort::Newest: return "Newest";
        case settings::CivitaiSort::Oldest: return "Oldest";
    }
    // As with the period, an unlisted value falls back to the first sort.
    return "Most Reactions";
}

// The whole body, whatever the status: an error answer's text is read too. One that grows
// past `limit` ends the transfer, and what was read of it is given back at once.
class WholeBody final : public ResponseReceiver {
public:
    explicit WholeBody(std::uint64_t limit) : limit_(limit) {}

    bool head(const ResponseHead&) override { return true; }
    bool piece(std::string_view bytes) override {
        // Comparing against the room left avoids overflowing body.size() + bytes.size(). The body
        // never grows past limit_, so the subtraction cannot wrap. With a limit of 10, 8 bytes
        // held and a 3-byte piece, 3 > 2 stops the transfer.
        if (bytes.size() > limit_ - body.size()) {
            too_large = true;
            // Swapping with an empty string releases the memory already held, not just the length.
            // Returning false tells the client to end the transfer.
            std::string().swap(body);
            return false;
        }
        body.append(bytes);
        return true;
    }
    std::string body;
    bool too_large = false;

private:
    std::uint64_t limit_;
};

}  // namespace

Result<Url> request_url(const CivitaiQuery& query, std::string_view endpoint) {
    // Unsigned arithmetic: 0 wraps round and is refused with everything above 31.
    if (static_cast<std::uint8_t>(query.browsing_level - 1u) >= 31) {
        return fail(AppErrorCode::InvalidInput, std::string(i18n::current().no_content_rating()));
    }
    std::vector<std::pair<std::string, std::string>> pairs = {
        {"limit", "60"},
        {"period", std::string(period_value(query.period))},
        {"sort", std::string(sort_value(query.sort))},
        {"browsingLevel", std::to_string(query.browsing_level)},
    };
    // An absent cursor and an empty cursor both ask for the first page.
    if (query.cursor && !query.cursor->empty()) pairs.emplace_back("cursor", *query.cursor);
    // The endpoint is checked on its own first, so the error names the configured endpoint rather
    // than the joined text.
    if (!Url::parse(endpoint)) {
        return fail(AppErrorCode::Internal, i18n::current().err_civitai_request_url("not an absolute URL: " + std::string(endpoint)));
    }
    // The query string is appended to the endpoint text, so an endpoint that already carries a
    // query would end up with a second "?".
    const std::string text = std::string(endpoint) + "?" + form_urlencode(pairs);
    auto url = Url::parse(text);
    if (!url) return fail(AppErrorCode::Internal, i18n::current().err_civitai_request_url("not an absolute URL: " + text));
    return std::move(*url);
}

Result<CivitaiPage> fetch_images(const CivitaiClient& client, const CivitaiQuery& query) {
    auto url = request_url(query, client.options().images_endpoint);
    if (!url) return fail(url.error());
    const Request request{std::move(*url), {"Accept: application/json"}, client.options().images_timeout};
    WholeBody received(client.options().images_answer_limit);
    auto head = client.get(request, received);
    // The client only reports transport failures here. Any HTTP status, including an error,
    // arrives as a head.
    if (!head) return fail(network_error(head.error()));
    // Checked before the status, because a cut-off body is neither a page nor a readable error
    // answer.
    if (received.too_large) {
        const auto& messages = i18n::current();
        return fail(AppError(AppErrorCode::Network, messages.err_civitai_unreadable(messages.response_too_large())));
    }
    // Only 200 to 299 are read as a page. Redirects and errors go to http_error with whatever body
    // came.
    if (head->status >= 200 && head->status <= 299) return parse_page(received.body);
    return fail(http_error(head->status, received.body));
}

AppError network_error(const NetworkFailure& failure) {
    const auto& messages = i18n::current();
    std::string detail;
    switch (failure.kind) {
        case NetworkFailure::Kind::TimedOut: detail = messages.request_timed_out(); break;
        case NetworkFailure::Kind::ConnectFailed: detail = messages.connect_failed(); break;
        // Other failures keep the client's text, which is libcurl's error buffer or its code
        // description.
        case NetworkFailure::Kind::Other: detail = failure.text; break;
    }
    return AppError(AppErrorCode::Network, messages.err_civitai_access(detail));
}

}  // namespace quorvane_lib::civitai::api
