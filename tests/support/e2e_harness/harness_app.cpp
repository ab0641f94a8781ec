#include "harness_app.hpp"

#include <cstdio>

#include "app/run.hpp"
#include "app/updates/updates.hpp"
#include "config/page_policy.hpp"
#include "window/carousel.hpp"
#include "window/desktop.hpp"

namespace quorvane_e2e {

namespace fw = quorvane_lib::framework;
using namespace quorvane_lib;

tl::expected<StartedApp, int> start_app(std::vector<std::string> args, UpdateFeed feed) {
    fw::headless::HeadlessBackend* backend = nullptr;
    app::ProgramOptions options;
    options.args = std::move(args);
    options.make_backend = [&backend]() -> std::unique_ptr<fw::Backend> {
        auto made = std::make_unique<fw::headless::HeadlessBackend>();
        backend = made.get();
        return made;
    };
    // The harness stands in for a desktop without an idle inhibitor.
    options.steps.keep_awake_command = {"/bin/sleep", "infinity"};
    // Everything else about the updater (version, installation, time limit) stays the program's own.
    options.steps.register_pending_update = [feed = std::move(feed)](const fw::AppHandle& app) {
        auto updater = app::updates::UpdaterOptions::from_configuration();
        if (feed.endpoint) updater.endpoints = {*feed.endpoint};
        if (feed.public_key) updater.public_key = *feed.public_key;
        app::updates::manage(app, std::move(updater));
    };
    auto started = app::start_program(std::move(options));
    if (auto* status = std::get_if<int>(&started)) return tl::unexpected(*status);
    auto app = std::get<app::StartedProgram>(started).app;
    if (auto shown = window::carousel::show(app); !shown) {
        std::fprintf(stderr, "harness: the carousel did not open: %s\n", shown.error().message().c_str());
    }
    if (auto opened = window::desktop::open(app); !opened) {
        std::fprintf(stderr, "harness: the desktop background did not open: %s\n", opened.error().message().c_str());
    }
    return StartedApp{app, backend, config::content_security_policy({})};
}

}  // namespace quorvane_e2e
