#pragma once

#include <webkit2/webkit2.h>

namespace quorvane_lib::framework::gtk {

// The one web context every window is made with, tuned for a page that shows many large pictures:
// the engine's memory-pressure handling frees decoded pictures earlier than for a web browser's
// many pages. Call before any window exists (the network process reads its settings once, when it
// starts).
WebKitWebContext* make_web_context();

}  // namespace quorvane_lib::framework::gtk
