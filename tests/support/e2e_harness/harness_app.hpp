#pragma once
// Starts the real application on the headless backend with its three windows open.

#include <string>

#include <tl/expected.hpp>

#include "framework/headless/app.hpp"

namespace quorvane_e2e {

struct StartedApp {
    quorvane_lib::framework::AppHandle app;
    quorvane_lib::framework::headless::HeadlessBackend* backend;
    std::string csp;  // the page's content-security policy, as the application serves it
};

tl::expected<StartedApp, std::string> start_app();

}  // namespace quorvane_e2e
