/*
 * build() creates the GTK backend and hands it to the builder, keeping a raw pointer because
 * ownership moves into the application. The second build() first registers a setup step that
 * starts the loopback asset server over the application's asset scope and points the backend at
 * it.
 */
#include "framework/gtk/app.hpp"

#include <memory>

namespace quorvane_lib::framework::gtk {

Result<GtkApp> build(Builder& builder, Options options) {
    auto backend = GtkBackend::create(std::move(options));
    if (!backend) return tl::unexpected(backend.error());
    // Taken before the move, and still valid afterwards because the application owns the backend.
    GtkBackend* raw = backend->get();
    auto app = builder.build(std::move(*backend));
    if (!app) return tl::unexpected(app.error());
    return GtkApp{*app, raw};
}

SetupHook page_assets_service(GtkBackend& backend, PageAssets page_assets) {
    // The backend is captured by reference, so it must outlive the hook; the builder calls the
    // hook with the new application.
    return [&backend, page_assets = std::move(page_assets)](const AppHandle& app) -> Result<void> {
        auto server = std::make_shared<assets::AssetServer>(app.asset_scope(), page_assets.content_type,
                                                            std::string(kPageOrigin), assets::ConnectionLimits{},
                                                            page_assets.reducer);
        // If the server fails to start, that failure is returned and the server is never kept.
        if (auto started = server->start(); !started) return started;
        // With no policy hook, the backend gets an empty policy.
        backend.serve_assets(server->base_url(), page_assets.policy ? page_assets.policy(server->origin()) : "");
        // Kept as a managed object, so it lives with the application and try_state() can find it
        // later.
        app.manage(std::move(server));
        return {};
    };
}

Result<GtkApp> build(Builder& builder, Options options, PageAssets page_assets) {
    auto backend = GtkBackend::create(std::move(options));
    if (!backend) return tl::unexpected(backend.error());
    GtkBackend* raw = backend->get();
    // Registered before build() so the server is running during the build.
    builder.services(page_assets_service(*raw, std::move(page_assets)));
    auto app = builder.build(std::move(*backend));
    if (!app) return tl::unexpected(app.error());
    // try_state() gives a pointer to the managed server, or null when there is none.
    return GtkApp{*app, raw, app->try_state<assets::AssetServer>()};
}

}  // namespace quorvane_lib::framework::gtk
