#pragma once
// Starts the program through its own start-up code on the headless backend, then opens the
// carousel and the desktop background the way the program does, so all three windows exist.

#include <string>
#include <vector>

#include <tl/expected.hpp>

#include "framework/headless/app.hpp"

namespace quorvane_e2e {

struct StartedApp {
    quorvane_lib::framework::AppHandle app;
    quorvane_lib::framework::headless::HeadlessBackend* backend;
    std::string csp;  // the page's content-security policy, as the application serves it
};

/// `args` are the program's arguments (the program path first). An exit status is returned when
/// the start ended without a running program.
tl::expected<StartedApp, int> start_app(std::vector<std::string> args);

}  // namespace quorvane_e2e
