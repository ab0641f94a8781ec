#pragma once

#include <memory>

#include "framework/app.hpp"
#include "framework/asset_scope.hpp"
#include "framework/backend.hpp"
#include "framework/grants.hpp"
#include "framework/invocation.hpp"

namespace quorvane_lib::framework {

// Assembles an application: the backend, the page channel's grants and command
// handler, the asset scope and the setup step.
class Builder {
public:
    Builder& grants(GrantTable table);
    Builder& asset_scope(ScopePatterns patterns);
    Builder& commands(CommandHandler handler);
    Builder& window_events(WindowEventHandler handler);
    // Starts the backend's own services that need the application (the asset server, say);
    // runs before the setup step, so windows made there already find them.
    Builder& services(SetupHook hook);
    Builder& setup(SetupHook hook);
    // The runtime that tasks run on; the process-wide one when not set.
    Builder& runtime(Runtime& runtime);

    // Builds the application and runs the setup step. A failing setup step fails the
    // build with its error wrapped in the framework's words.
    Result<AppHandle> build(std::unique_ptr<Backend> backend);

private:
    GrantTable grants_;
    ScopePatterns scope_;
    CommandHandler commands_;
    WindowEventHandler window_events_;
    SetupHook services_;
    SetupHook setup_;
    Runtime* runtime_ = nullptr;
};

}  // namespace quorvane_lib::framework
