/*
 * Registers a URI scheme on a WebKit context and marks it secure and CORS-enabled. Its handler,
 * serve, answers only URIs that is_page_origin accepts. It asks options.page for the file at the
 * request's path, streams the body from memory, and adds the content-security policy, the content
 * type and no-store as response headers. Every refusal is finished as a GIO not-found error.
 */
#include "framework/gtk/page_scheme.hpp"

#include <libsoup/soup.h>

#include <string>

namespace quorvane_lib::framework::gtk {

namespace {

void finish_not_found(WebKitURISchemeRequest* request) {
    GError* error = g_error_new(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "not found");
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
}

void serve(WebKitURISchemeRequest* request, gpointer data) {
    // data is the Options passed at registration; serve only reads it.
    const auto& options = *static_cast<const Options*>(data);
    const char* uri = webkit_uri_scheme_request_get_uri(request);
    // A URI on another host, with a port or user info, or any request when no page callback is
    // set, is answered as not found.
    if (!is_page_origin(uri) || !options.page) {
        finish_not_found(request);
        return;
    }
    const char* path = webkit_uri_scheme_request_get_path(request);
    // An empty or missing path asks for the root, so the bare origin is served as "/".
    std::string_view wanted = (path == nullptr || *path == '\0') ? std::string_view("/") : std::string_view(path);
    auto file = options.page(wanted);
    if (!file) {
        finish_not_found(request);
        return;
    }
    // The body is moved to the heap so its bytes outlive serve. The stream's own free function
    // does nothing, because the string is deleted through the object data set below.
    auto* body = new std::string(std::move(file->body));
    GInputStream* stream = g_memory_input_stream_new_from_data(
        body->data(), static_cast<gssize>(body->size()), [](gpointer) {});
    // The bytes live as long as the stream: freed with it.
    g_object_set_data_full(G_OBJECT(stream), "quorvane-body", body,
                           [](gpointer owned) { delete static_cast<std::string*>(owned); });
    // The response length is the body's byte count.
    WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(body->size()));
    webkit_uri_scheme_response_set_status(response, 200, nullptr);
    webkit_uri_scheme_response_set_content_type(response, file->content_type.c_str());
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_append(headers, "Content-Security-Policy", options.content_security_policy.c_str());
    soup_message_headers_append(headers, "Content-Type", file->content_type.c_str());
    soup_message_headers_append(headers, "Cache-Control", "no-store");
    webkit_uri_scheme_response_set_http_headers(response, headers);  // takes the headers
    webkit_uri_scheme_request_finish_with_response(request, response);
    g_object_unref(response);
    g_object_unref(stream);
}

}  // namespace

void register_page_scheme(WebKitWebContext* context, const Options& options) {
    const std::string scheme(kPageScheme);
    // options is passed as the handler's data with no copy and no destroy notify, so the Options
    // object itself must stay alive.
    webkit_web_context_register_uri_scheme(context, scheme.c_str(), serve, const_cast<Options*>(&options), nullptr);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
    // Secure lets pages on the scheme use what WebKit allows only on secure origins; CORS-enabled
    // lets them take part in cross-origin requests.
    webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
}

bool is_page_origin(const char* uri) {
    if (uri == nullptr) return false;
    GUri* parsed = g_uri_parse(uri, G_URI_FLAGS_NONE, nullptr);
    // An unparsable URI is not on the page origin.
    if (parsed == nullptr) return false;
    const char* scheme = g_uri_get_scheme(parsed);
    const char* host = g_uri_get_host(parsed);
    bool ours = scheme != nullptr && host != nullptr && std::string_view(scheme) == kPageScheme &&
                std::string_view(kPageOrigin) == std::string(scheme) + "://" + host && g_uri_get_port(parsed) == -1 &&
                g_uri_get_userinfo(parsed) == nullptr;
    g_uri_unref(parsed);
    return ours;
}

}  // namespace quorvane_lib::framework::gtk
