#pragma once

#include <chrono>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "jobs/registry.hpp"

namespace quorvane_lib::jobs::testing {

// Job threads that start only when the test says so, and a clock the test moves.
struct ManualHooks {
    struct Spawned {
        std::string name;
        std::function<void()> body;
    };
    std::deque<Spawned> spawned;
    std::optional<std::string> spawn_error;
    std::chrono::steady_clock::time_point clock{};

    JobsHooks hooks() {
        return JobsHooks{
            [this](const std::string& name, std::function<void()> body) -> std::optional<std::string> {
                if (spawn_error) return spawn_error;
                spawned.push_back({name, std::move(body)});
                return std::nullopt;
            },
            [this] { return clock; }};
    }

    // Runs the oldest spawned job body to its end on this thread.
    void run_next() {
        auto next = std::move(spawned.front());
        spawned.pop_front();
        next.body();
    }
};

}  // namespace quorvane_lib::jobs::testing
