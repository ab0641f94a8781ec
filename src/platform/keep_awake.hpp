#pragma once
// Keeps the display and the system awake while the carousel is in full screen, by holding an
// inhibition of the desktop for exactly that time. Every way of asking is a D-Bus call whose
// hold ends with this process at the latest, so nothing outlives the program, not even after a
// crash, and no child process is involved.

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <variant>

namespace quorvane_lib::platform::keep_awake {

/// A held inhibition; destroying it lets the desktop blank and sleep again.
class Lock {
  public:
    virtual ~Lock() = default;
};

/// Takes a lock, or tells why none could be taken.
using Taken = std::variant<std::unique_ptr<Lock>, std::string>;
using Taker = std::function<Taken()>;

/// The D-Bus addresses asked; empty means the user's session bus and the system bus.
struct Buses {
    std::string session;
    std::string system;
};

/// Asks, in this order, until one grants: the desktop portal's Inhibit (idle), the desktop's
/// org.freedesktop.ScreenSaver, and logind's idle and sleep inhibitor. Desktops that ignore
/// logind's idle lock for screen blanking honour one of the first two. A refusal names the
/// reason of every way.
Taker desktop_inhibitor(Buses buses = {});

class KeepAwake {
  public:
    explicit KeepAwake(Taker taker = desktop_inhibitor());
    ~KeepAwake();
    KeepAwake(const KeepAwake&) = delete;
    KeepAwake& operator=(const KeepAwake&) = delete;

    /// On takes a lock unless one is held; a refusal is logged at Warn and leaves keep-awake off,
    /// so the next call with on asks again. Off releases the lock. The whole call holds the
    /// mutex, so two callers never take two locks.
    void set(bool on);

    /// Whether a lock is held.
    bool held() const;

  private:
    Taker taker_;
    mutable std::mutex mutex_;
    std::unique_ptr<Lock> lock_;  // guarded by mutex_
};

}  // namespace quorvane_lib::platform::keep_awake
