#pragma once
// Keeps the display and the system awake while the carousel is in full screen, by holding a
// child process of the desktop's idle inhibitor. The child runs in a process group of its own and
// is killed with the whole group; it is also killed by the kernel when this program ends, so the
// inhibition never outlives the program, not even after a crash.

#include <sys/types.h>

#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace quorvane_lib::platform::keep_awake {

/// systemd-inhibit holding an idle and sleep lock for as long as it lives.
std::vector<std::string> default_command();

class KeepAwake {
  public:
    explicit KeepAwake(std::vector<std::string> command = default_command());
    ~KeepAwake();
    KeepAwake(const KeepAwake&) = delete;
    KeepAwake& operator=(const KeepAwake&) = delete;

    /// On starts the child unless one runs (a start failure is logged at Warn); off kills the
    /// child's group and waits for the child. The whole call holds the lock, so two callers
    /// never start two children.
    void set(bool on);

    /// The running child, for inspection.
    std::optional<pid_t> child() const;

  private:
    std::vector<std::string> command_;
    mutable std::mutex mutex_;
    pid_t child_ = -1;  // guarded by mutex_
};

}  // namespace quorvane_lib::platform::keep_awake
