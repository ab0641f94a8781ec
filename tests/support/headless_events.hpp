#pragma once

// A headless application with one window, "main", whose page listens to the events a
// test names; events() answers what that page received, in order, as "event payload".
// Header-only: include it from any test folder that links the framework.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "framework/headless/app.hpp"

namespace quorvane_test {

class HeadlessEvents {
public:
    explicit HeadlessEvents(const std::vector<std::string>& events) : h_(build()) {
        quorvane_lib::framework::WindowSpec spec;
        spec.label = "main";
        spec.title = "main";
        auto window = h_.app.create_window(spec);
        EXPECT_TRUE(window.has_value());
        for (const auto& event : events) {
            auto reply = h_.backend
                             ->invoke("main", std::string(quorvane_lib::framework::page_ops::listen),
                                      R"({"event":")" + event + "\"}")
                             .get();
            EXPECT_TRUE(reply.ok) << reply.json;
        }
    }

    const quorvane_lib::framework::AppHandle& app() const { return h_.app; }
    quorvane_lib::framework::headless::HeadlessBackend& backend() const { return *h_.backend; }

    // Everything delivered to the page since the last clear().
    std::vector<std::string> events() const {
        h_.app.flush_events();
        std::vector<std::string> out;
        const auto delivered = h_.backend->delivered("main");
        for (std::size_t i = skipped_; i < delivered.size(); ++i)
            out.push_back(delivered[i].event + " " + delivered[i].payload);
        return out;
    }
    void clear() {
        h_.app.flush_events();
        skipped_ = h_.backend->delivered("main").size();
    }

    // Waits, up to a minute, until no job runs and the page has been told so (its latest
    // "jobs-changed" since the last clear() says nothing runs, or none came). The registry
    // drops a finished job before it sends that event, so its state alone runs ahead of the
    // page. `running` asks the registry. False when the minute passed.
    bool wait_jobs_idle(const std::function<bool()>& running) const {
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (std::chrono::steady_clock::now() < limit) {
            if (!running() && page_told_jobs_idle()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return false;
    }

private:
    bool page_told_jobs_idle() const {
        const auto received = events();
        for (auto event = received.rbegin(); event != received.rend(); ++event) {
            if (event->rfind("jobs-changed ", 0) == 0) return event->find(R"("running":null)") != std::string::npos;
        }
        return true;
    }

    static quorvane_lib::framework::headless::HeadlessApp build() {
        quorvane_lib::framework::GrantTable grants;
        for (auto op : quorvane_lib::framework::page_ops::all)
            grants[std::string(op)].push_back(quorvane_lib::framework::Grant{{"main"}, {}, true});
        quorvane_lib::framework::Builder builder;
        builder.grants(std::move(grants));
        auto built = quorvane_lib::framework::headless::build(builder);
        if (!built) throw std::runtime_error(built.error().message);
        return *built;
    }

    quorvane_lib::framework::headless::HeadlessApp h_;
    std::size_t skipped_ = 0;
};

}  // namespace quorvane_test
