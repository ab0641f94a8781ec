#pragma once
// The section a main window that had to be created opens on, kept until its page boots.

#include <mutex>
#include <optional>
#include <utility>

#include "error/result.hpp"
#include "framework/app.hpp"
#include "framework/backend.hpp"
#include "window/kinds.hpp"

namespace quorvane_lib::window::main_window {

class PendingSection {
public:
    /// Replaces whatever was stored (none included).
    void store(std::optional<MainSection> section) {
        std::lock_guard lock(mutex_);
        section_ = section;
    }
    /// Reads and clears in one locked step. Called by the main page's boot, which from then on
    /// can hear "main-navigate".
    std::optional<MainSection> take() {
        std::lock_guard lock(mutex_);
        main_booted_ = true;
        return std::exchange(section_, std::nullopt);
    }
    /// A new main window is about to be built: its page has not booted yet.
    void main_created(std::optional<MainSection> section) {
        std::lock_guard lock(mutex_);
        main_booted_ = false;
        section_ = section;
    }
    /// The main page ended (its web process did): the page that loads in its place has not
    /// booted, and a section asked for meanwhile waits for its boot.
    void main_page_ended() {
        std::lock_guard lock(mutex_);
        main_booted_ = false;
    }
    /// Keeps the section for a main page that has not booted (an event sent now would be lost)
    /// and answers true; answers false once it has, and the caller sends "main-navigate".
    bool store_unless_booted(MainSection section) {
        std::lock_guard lock(mutex_);
        if (main_booted_) return false;
        section_ = section;
        return true;
    }

private:
    std::mutex mutex_;
    std::optional<MainSection> section_;  // guarded by mutex_
    bool main_booted_ = false;            // guarded by mutex_
};

/// Brings the main window to the front and, with a section, tells its page to switch to it
/// ("main-navigate", to the main window only). When there is no main window, it is created and
/// the section waits in PendingSection until the new page boots.
Result<void> show_main_window(const framework::AppHandle& app, std::optional<MainSection> section);

/// Acts for the main window only: once its page ended, a section asked for waits in
/// PendingSection for the page that loads in its place.
void on_window_event(const framework::Window& window, const framework::WindowEvent& event);

}  // namespace quorvane_lib::window::main_window
