#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "framework/assets/asset_server.hpp"
#include "framework/builder.hpp"
#include "framework/gtk/backend.hpp"

namespace quorvane_lib::framework::gtk {

// An application on the GTK backend, with the backend kept at hand to run its main loop.
struct GtkApp {
    AppHandle app;
    GtkBackend* backend;  // owned by the application
    // The loopback server of the page's local media; none when built without one. Lives as
    // long as the application (it is one of its managed objects).
    assets::AssetServer* assets = nullptr;
};

// What the page's local media need: the asset server's media types and the page's policy,
// which names the server's origin.
struct PageAssets {
    assets::ContentTypeHook content_type;
    std::function<std::string(std::string_view asset_origin)> policy;
    assets::Reducer reducer;
};

// Initialises GTK on the calling thread (the main thread from then on) and builds the application
// on it. Run the main loop with `backend->run_loop()` on the same thread.
Result<GtkApp> build(Builder& builder, Options options);

// The step that starts the asset server over the application's asset scope, keeps it as one of
// the application's managed objects and points `backend` at it (the host object's `assetBase`
// and the page's policy). Hand it to `Builder::services` with the backend the builder gets.
SetupHook page_assets_service(GtkBackend& backend, PageAssets assets);
// The same with the asset server started over the application's asset scope before the setup
// step: the host object's `assetBase` and the page's policy come from it, replacing those in
// `options`.
Result<GtkApp> build(Builder& builder, Options options, PageAssets assets);

}  // namespace quorvane_lib::framework::gtk
