/*
 * Collects the parts of an application through chainable setters, then builds the Core from them
 * on a given backend. It runs the services hook and then the setup hook on the new handle, and
 * either one's failure ends the build.
 */
#include "framework/builder.hpp"

#include "framework/core.hpp"

namespace quorvane_lib::framework {

// Each setter moves its argument in and returns the builder for chaining. A later call replaces
// the earlier value.
Builder& Builder::grants(GrantTable table) {
    grants_ = std::move(table);
    return *this;
}
Builder& Builder::asset_scope(ScopePatterns patterns) {
    scope_ = std::move(patterns);
    return *this;
}
Builder& Builder::commands(CommandHandler handler) {
    commands_ = std::move(handler);
    return *this;
}
Builder& Builder::window_events(WindowEventHandler handler) {
    window_events_ = std::move(handler);
    return *this;
}
Builder& Builder::services(SetupHook hook) {
    services_ = std::move(hook);
    return *this;
}
Builder& Builder::setup(SetupHook hook) {
    setup_ = std::move(hook);
    return *this;
}
Builder& Builder::runtime(Runtime& runtime) {
    runtime_ = &runtime;
    return *this;
}

Result<AppHandle> Builder::build(std::unique_ptr<Backend> backend) {
    if (!backend) return failure("no backend to build the application on");
    // The collected parts are moved into the Core, so they are consumed by this build. runtime_
    // stays null unless runtime() was called.
    auto core = std::make_shared<Core>(Core::Parts{std::move(backend), runtime_, std::move(grants_), std::move(scope_),
                                                   std::move(commands_), std::move(window_events_)});
    AppHandle app(core);
    // Services run first so the setup step can use them. An error keeps its message behind a
    // prefix, e.g. "the setup step failed: <message>".
    if (services_) {
        if (auto done = services_(app); !done) return failure("the services did not start: " + done.error().message);
    }
    if (setup_) {
        if (auto done = setup_(app); !done) return failure("the setup step failed: " + done.error().message);
    }
    return app;
}

}  // namespace quorvane_lib::framework
