#pragma once
// In a program started by an update: the previous version is given up only once this one has
// shown that it works. That is more than coming up: a program that builds its window and then
// fails a moment later must still be replaced by the previous version, so it says that it runs
// only after its main loop has kept turning for a while with start-up over. A user who quits it
// within that while (start-up over, the loop left with status 0) has seen it work: that counts
// too, so the update stays instead of being rolled back as a version that did not start.

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "framework/app.hpp"
#include "framework/unique_fd.hpp"

namespace quorvane_lib::app::updates {

// How long the main loop of a newly installed program turns before it says that it runs.
inline constexpr std::chrono::milliseconds kSettleTime{5000};

class Settling {
public:
    // Starts watching `app`'s main loop; once it has turned for `settle`, says so on `channel`.
    Settling(framework::AppHandle app, framework::UniqueFd channel, std::chrono::milliseconds settle);
    ~Settling();
    Settling(const Settling&) = delete;
    Settling& operator=(const Settling&) = delete;

    // The main loop has ended with `status`: gives up watching and waits for the watcher to
    // finish. A clean end (status 0) once the loop had turned says that this program runs, when
    // the watcher has not said so yet.
    void ended(int status);

private:
    void stop();
    void watch(framework::AppHandle app, std::chrono::milliseconds settle);
    bool stopping(std::chrono::milliseconds wait);

    framework::UniqueFd channel_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stop_ = false;  // guarded by mutex_
    // Written by the watcher only; read once it has been joined.
    bool turned_ = false;
    bool confirmed_ = false;
    std::thread thread_;
};

}  // namespace quorvane_lib::app::updates
