#pragma once
// In a program started by an update: the previous version is given up only once this one has
// shown that it works. That is more than coming up: a program that builds its window and then
// fails a moment later must still be replaced by the previous version, so it says that it runs
// only after its main loop has kept turning for a while with start-up over.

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

    // Gives up watching (the main loop has ended) and waits for the watcher to finish.
    void stop();

private:
    void watch(framework::AppHandle app, std::chrono::milliseconds settle);
    bool stopping(std::chrono::milliseconds wait);

    framework::UniqueFd channel_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stop_ = false;  // guarded by mutex_
    std::thread thread_;
};

}  // namespace quorvane_lib::app::updates
