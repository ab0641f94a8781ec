#pragma once
// The way the program comes up, shared by the program and the end-to-end harness (only the
// backend differs): the single-instance check (before any display is opened), the application
// context built on a thread with a large stack, the build that runs setup, then the main loop.

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "paths/paths.hpp"
#include "app/setup.hpp"
#include "app/updates/settle.hpp"
#include "framework/app.hpp"
#include "framework/asset_scope.hpp"
#include "framework/backend.hpp"
#include "framework/invocation.hpp"

namespace quorvane_lib::app {

/// What a failed start-up exits with (the log and standard-error lines say why).
inline constexpr int startup_failed_status = 1;
/// What a failure to build the application context exits with.
inline constexpr int context_failed_status = 101;

/// The asset server's scope for the folders the environment names: the configured one, its
/// variables resolved. Empty without a home folder.
framework::ScopePatterns asset_scope_of(const paths::Environment& environment);

/// The single-instance socket of this user and data folder: in a folder of the user alone inside
/// the data folder, whatever else the environment says (or, where that file system holds no
/// socket, in the user's own place for such folders).
std::string instance_name(const paths::Environment& environment);

/// Names the single-instance socket and lock that a program passes on to its successor.
inline constexpr std::string_view kInstanceVariable = "QUORVANE_INSTANCE_FDS";
std::string instance_name();

struct ProgramOptions {
    std::vector<std::string> args;  // the process's arguments, the program path first
    // Opens the display (the real toolkit) or makes the test backend; called after the
    // single-instance check, so a second start never opens a display.
    std::function<std::unique_ptr<framework::Backend>()> make_backend;
    // The backend's own services that need the application (the asset server), started before
    // setup; none when the backend has none.
    std::function<framework::SetupHook(framework::Backend&)> services;
    StartupSteps steps = program_steps();
    std::string instance = instance_name();
    // Checked while the context is built; a throw stands for a failed build (tests).
    std::function<void()> context_check;
    // Started by an update: how long the main loop turns before the previous version is given
    // up (tests shorten it).
    std::chrono::milliseconds settle = updates::kSettleTime;
};

/// The started program, before its loop runs.
struct StartedProgram {
    framework::AppHandle app;
};

/// Comes up to the point where the loop would run. An int is the exit status of a start that
/// is already over: a second start handed over (0), or a failed one.
std::variant<StartedProgram, int> start_program(ProgramOptions options);

/// Runs the main loop with the program's run-event handler; returns the exit status.
int run_loop(const framework::AppHandle& app);

}  // namespace quorvane_lib::app
