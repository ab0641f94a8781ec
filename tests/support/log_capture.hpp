#pragma once

// Collects every log record of the test program, so tests can check what was logged.
// Header-only: include it from any test folder.

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "logging/log.hpp"

namespace quorvane_test {

struct LoggedLine {
    quorvane_lib::logging::Level level;
    std::string target;
    std::string message;
};

class LogCapture final : public quorvane_lib::logging::Logger {
public:
    bool enabled(quorvane_lib::logging::Level, std::string_view) const override { return true; }
    void log(const quorvane_lib::logging::Record& record) override {
        std::lock_guard lock(mutex_);
        lines_.push_back({record.level, std::string(record.target), std::string(record.message)});
    }
    void flush() override {}

    void clear() {
        std::lock_guard lock(mutex_);
        lines_.clear();
    }
    // The lines logged with `target` since the last clear(), in order.
    std::vector<LoggedLine> lines(std::string_view target) const {
        std::lock_guard lock(mutex_);
        std::vector<LoggedLine> out;
        for (const auto& line : lines_) {
            if (line.target == target) out.push_back(line);
        }
        return out;
    }

private:
    mutable std::mutex mutex_;
    std::vector<LoggedLine> lines_;  // guarded by mutex_
};

// The process's logger is installed once; every test shares this capture.
inline LogCapture& log_capture() {
    static LogCapture* capture = [] {
        quorvane_lib::logging::set_logger(std::make_unique<LogCapture>());
        // When another logger got there first the capture was discarded: a test program must
        // not mix the two, and reading records from a freed capture would be far worse.
        auto* installed = dynamic_cast<LogCapture*>(quorvane_lib::logging::installed_logger());
        if (installed == nullptr) {
            std::fputs("log_capture(): another logger is already installed in this test program\n", stderr);
            std::abort();
        }
        quorvane_lib::logging::set_max_level(quorvane_lib::logging::Level::Debug);
        return installed;
    }();
    return *capture;
}

}  // namespace quorvane_test
