#pragma once
// Keeps the display and the system awake while the carousel is in full screen, by holding an
// inhibition of the desktop for exactly that time. Every way of asking is a D-Bus call whose
// hold ends with this process at the latest, so nothing outlives the program, not even after a
// crash, and no child process is involved.

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <stop_token>
#include <string>
#include <thread>
#include <variant>

namespace quorvane_lib::platform::keep_awake {

/// A held inhibition; destroying it lets the desktop blank and sleep again. Destroying it never
/// waits for the desktop's answer.
class Lock {
  public:
    virtual ~Lock() = default;
};

/// Takes a lock, or tells why none could be taken. It may take as long as the desktop's services
/// take to answer, so it runs off the main thread; a stop request ends a call still waiting.
using Taken = std::variant<std::unique_ptr<Lock>, std::string>;
using Taker = std::function<Taken(std::stop_token)>;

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

    /// Returns at once: the desktop is asked on a worker thread, as a service may answer late or
    /// never, and the windows must go on meanwhile. On asks for a lock unless one is held or being
    /// asked for; a refusal is logged at Warn and leaves keep-awake off, so the next call with on
    /// asks again. Off releases the lock, and a lock granted after keep-awake was switched off is
    /// released as soon as it arrives. However quickly on and off alternate, at most one lock is
    /// held, and only while the last call was on.
    void set(bool on);

    /// Whether a lock is held.
    bool held() const;

  private:
    void ask(std::stop_token stop);

    Taker taker_;
    mutable std::mutex mutex_;
    std::condition_variable_any wake_;
    bool wanted_ = false;             // guarded by mutex_: the last call was on
    bool asking_ = false;             // guarded by mutex_: a lock is asked for and not yet answered
    std::unique_ptr<Lock> lock_;      // guarded by mutex_
    std::jthread worker_;             // started at the first ask; last, so it ends before the rest
};

}  // namespace quorvane_lib::platform::keep_awake
