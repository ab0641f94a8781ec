#pragma once
// The section a main window that had to be created opens on, kept until its page boots.

#include <mutex>
#include <optional>

#include "window/kinds.hpp"

namespace quorvane_lib::window::main_window {

class PendingSection {
public:
    /// Replaces whatever was stored (none included).
    void store(std::optional<MainSection> section) {
        std::lock_guard lock(mutex_);
        section_ = section;
    }
    /// Reads and clears in one locked step.
    std::optional<MainSection> take() {
        std::lock_guard lock(mutex_);
        return std::exchange(section_, std::nullopt);
    }

private:
    std::mutex mutex_;
    std::optional<MainSection> section_;  // guarded by mutex_
};

}  // namespace quorvane_lib::window::main_window
