#include "app/run_events.hpp"

#include "app/setup.hpp"
#include "jobs/registry.hpp"
#include "logging/log.hpp"
#include "platform/keep_awake.hpp"
#include "window/main_window.hpp"

namespace quorvane_lib::app {

namespace {
constexpr std::string_view target = "quorvane_lib::app";
}

bool on_run_event(const framework::AppHandle& app, const framework::RunEvent& event) {
    switch (event.kind) {
        case framework::RunEventKind::ExitRequested:
            // Without a code the last window closed: the program goes on in the tray.
            if (!event.code) return true;
            // The exit goes ahead. From here a start handed to this program would reach a loop
            // that is about to end and be lost, while the exit may still wait for a job: it waits
            // for this program to end and comes up itself. Stopped before the loop is told to
            // end, so a start taken just before runs first.
            if (auto* lock = app.try_state<InstanceLock>(); lock != nullptr && lock->instance) {
                lock->instance->stop_taking_starts();
            }
            return false;
        case framework::RunEventKind::Exit:
            if (auto* keep_awake = app.try_state<platform::keep_awake::KeepAwake>()) keep_awake->set(false);
            if (auto* jobs = app.try_state<jobs::Jobs>(); jobs && !jobs->stop(job_stop_limit)) {
                logging::warn(target, "退出时任务未能及时停止");
            }
            return false;
    }
    return false;
}

void on_second_instance(const framework::AppHandle& app, const std::vector<std::string>& args,
                        const std::string&) {
    if (started_by_login_item(args)) return;
    if (auto shown = window::main_window::show_main_window(app, std::nullopt); !shown) {
        logging::error(target, "唤起主窗口失败：{}", shown.error().message());
    }
}

}  // namespace quorvane_lib::app
