/*
 * Builds an application on a new headless backend, keeping a raw pointer taken before ownership
 * moves into the builder.
 */
#include "framework/headless/app.hpp"

namespace quorvane_lib::framework::headless {

Result<HeadlessApp> build(Builder& builder) {
    auto backend = std::make_unique<HeadlessBackend>();
    HeadlessBackend* raw = backend.get();
    auto app = builder.build(std::move(backend));
    if (!app) return tl::unexpected(app.error());
    return HeadlessApp{*app, raw};
}

}  // namespace quorvane_lib::framework::headless
