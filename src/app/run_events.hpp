#pragma once
// How the program stays up: closing the last window never quits, an exit with a code goes
// ahead, a second start brings the main window back, and the exit stops what must not outlive
// the program.

#include <chrono>
#include <string>
#include <vector>

#include "framework/app.hpp"
#include "framework/single_instance.hpp"

namespace quorvane_lib::app {

/// How long the exit waits for a running job to stop at its next item.
inline constexpr std::chrono::milliseconds job_stop_limit{3000};

/// The run-event handler: refuses an exit request without a code; when an exit goes ahead stops
/// taking later starts; at the exit switches keep-awake off and stops the running job (bounded
/// wait). Returns true to refuse.
bool on_run_event(const framework::AppHandle& app, const framework::RunEvent& event);

/// A later start of the program: ignored when it came from the login item, otherwise the main
/// window comes to the front (or is created). Runs on the main thread.
void on_second_instance(const framework::AppHandle& app, const std::vector<std::string>& args,
                        const std::string& cwd);

/// The held single-instance name, registered as shared state: a restart after an update passes
/// it on to the new program, and keeps it when that one does not come up.
struct InstanceLock {
    std::unique_ptr<framework::SingleInstance> instance;
};

}  // namespace quorvane_lib::app
