#pragma once

// The program's gate and dispatcher on the headless backend with the window "main", so a
// test calls commands as the page does. The main page listens to the events the test names;
// `more_windows` opens further windows beside it. Header-only: include it from any test
// folder that links the program.

#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "app/dispatch.hpp"
#include "config/permissions.hpp"
#include "framework/headless/app.hpp"

namespace quorvane_test {

class HeadlessDispatcher {
public:
    explicit HeadlessDispatcher(const std::vector<std::string>& events = {},
                                const std::vector<std::string>& more_windows = {})
        : h_(build()) {
        open_window("main");
        for (const auto& label : more_windows) open_window(label);
        for (const auto& event : events) {
            const auto reply =
                call(std::string(quorvane_lib::framework::page_ops::listen), R"({"event":")" + event + "\"}");
            if (!reply.ok) throw std::runtime_error("the main page could not listen to " + event + ": " + reply.json);
        }
    }

    const quorvane_lib::framework::AppHandle& app() const { return h_.app; }
    quorvane_lib::framework::headless::HeadlessBackend& backend() const { return *h_.backend; }

    // A page call from the main window, waited for.
    quorvane_lib::framework::Reply call(const std::string& command, const std::string& args = "{}") const {
        return h_.backend->invoke("main", command, args).get();
    }

    // How many `event`s the main page has received so far.
    std::size_t received(std::string_view event) const {
        h_.app.flush_events();
        std::size_t count = 0;
        for (const auto& delivered : h_.backend->delivered("main")) count += delivered.event == event;
        return count;
    }

private:
    static quorvane_lib::framework::headless::HeadlessApp build() {
        quorvane_lib::framework::Builder builder;
        builder.grants(quorvane_lib::config::command_grant_table()).commands(quorvane_lib::app::dispatch_command);
        auto built = quorvane_lib::framework::headless::build(builder);
        if (!built) throw std::runtime_error(built.error().message);
        return *built;
    }

    void open_window(const std::string& label) const {
        quorvane_lib::framework::WindowSpec spec;
        spec.label = label;
        if (!h_.app.create_window(spec)) throw std::runtime_error("the window " + label + " could not be opened");
    }

    quorvane_lib::framework::headless::HeadlessApp h_;
};

}  // namespace quorvane_test
