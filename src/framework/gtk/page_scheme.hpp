#pragma once

#include <webkit2/webkit2.h>

#include "framework/gtk/backend.hpp"

namespace quorvane_lib::framework::gtk {

// Serves the page's files on the page scheme, each with the content-security policy as a
// response header. `options` must outlive the context.
void register_page_scheme(WebKitWebContext* context, const Options& options);

// Whether `uri` is on the page's own origin (scheme and host, nothing else).
bool is_page_origin(const char* uri);

}  // namespace quorvane_lib::framework::gtk
