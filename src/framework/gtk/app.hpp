#pragma once

#include "framework/builder.hpp"
#include "framework/gtk/backend.hpp"

namespace quorvane_lib::framework::gtk {

// An application on the GTK backend, with the backend kept at hand to run its main loop.
struct GtkApp {
    AppHandle app;
    GtkBackend* backend;  // owned by the application
};

// Initialises GTK on the calling thread (the main thread from then on) and builds the application
// on it. Run the main loop with `backend->run_loop()` on the same thread.
Result<GtkApp> build(Builder& builder, Options options);

}  // namespace quorvane_lib::framework::gtk
