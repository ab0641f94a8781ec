#pragma once

// The program's real start-up (setup with the program's own steps) on the headless backend, with
// its folders in a fresh temporary home and the logger left to log_capture(). Tests change single
// steps through `steps` before start(). Header-only.

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/dispatch.hpp"
#include "app/setup.hpp"
#include "config/permissions.hpp"
#include "framework/headless/app.hpp"
#include "framework/login_item.hpp"
#include "log_capture.hpp"
#include "temp_dir.hpp"
#include "window/windows.hpp"

namespace quorvane_test {

class StartedProgram {
  public:
    StartedProgram() : steps(quorvane_lib::app::program_steps()) {
        log_capture();
        steps.resolve_app_dirs = [this] { return quorvane_lib::paths::resolve_app_dirs(environment()); };
        steps.init_logging = [](const std::filesystem::path&) -> quorvane_lib::Result<void> { return {}; };
    }

    quorvane_lib::paths::Environment environment() const {
        return {[this](const char* name) -> std::optional<std::string> {
                    const std::string key(name);
                    if (key == "HOME") return home.path().string();
                    if (key == "XDG_DATA_HOME") return (home / "share").string();
                    if (key == "XDG_STATE_HOME") return (home / "state").string();
                    return std::nullopt;
                },
                [] { return std::optional<std::string>(); }};
    }
    std::filesystem::path data_dir() const { return home / "share/com.quorvane"; }

    // Builds the application and runs setup with `args`; the setup result is kept in `outcome`.
    bool start(std::vector<std::string> args = {"quorvane"}) {
        quorvane_lib::framework::Builder builder;
        builder.grants(quorvane_lib::config::command_grant_table())
            .commands(quorvane_lib::app::dispatch_command)
            .window_events(quorvane_lib::window::on_window_event)
            .setup([this, args](const quorvane_lib::framework::AppHandle& app)
                       -> quorvane_lib::framework::Result<void> {
                app.manage<quorvane_lib::framework::LoginItem>(std::make_shared<quorvane_lib::framework::XdgAutostart>(
                    home / "config/autostart",
                    quorvane_lib::framework::XdgAutostart::Entry{"com.quorvane", "Quorvane", "/usr/bin/quorvane",
                                                                 "--autostart"}));
                outcome = quorvane_lib::app::setup(app, args, steps);
                return {};  // kept in `outcome`, so a test can look at what a failed setup left behind
            });
        auto built = quorvane_lib::framework::headless::build(builder);
        if (!built) return false;
        app_ = std::make_unique<quorvane_lib::framework::headless::HeadlessApp>(*built);
        return outcome.has_value();
    }

    const quorvane_lib::framework::AppHandle& app() const { return app_->app; }
    quorvane_lib::framework::headless::HeadlessBackend& backend() const { return *app_->backend; }

    // A page call from window `label`, waited for.
    quorvane_lib::framework::Reply call(const std::string& label, const std::string& command,
                                        std::string args = "{}") const {
        return backend().invoke(label, command, std::move(args)).get();
    }

    TempDir home;
    quorvane_lib::app::StartupSteps steps;
    quorvane_lib::Result<void> outcome;

  private:
    std::unique_ptr<quorvane_lib::framework::headless::HeadlessApp> app_;
};

}  // namespace quorvane_test
