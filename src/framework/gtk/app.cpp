#include "framework/gtk/app.hpp"

namespace quorvane_lib::framework::gtk {

Result<GtkApp> build(Builder& builder, Options options) {
    auto backend = GtkBackend::create(std::move(options));
    if (!backend) return tl::unexpected(backend.error());
    GtkBackend* raw = backend->get();
    auto app = builder.build(std::move(*backend));
    if (!app) return tl::unexpected(app.error());
    return GtkApp{*app, raw};
}

}  // namespace quorvane_lib::framework::gtk
