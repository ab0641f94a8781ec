#pragma once

#include <deque>
#include <functional>
#include <mutex>
#include <thread>

typedef struct _GMainLoop GMainLoop;

namespace quorvane_lib::framework::gtk {

// The GTK main loop on the thread that made it. Jobs from any thread run there in the order they
// were posted; once the loop has stopped, queued jobs are told so and later posts are refused.
class MainLoop {
public:
    MainLoop();
    ~MainLoop();
    MainLoop(const MainLoop&) = delete;
    MainLoop& operator=(const MainLoop&) = delete;

    bool post(std::function<void(bool run)> job);
    bool on_main_thread() const { return std::this_thread::get_id() == thread_; }

    // Runs the loop on the main thread until `quit`; returns the exit code given to it.
    int run();
    // Leaves the loop with `exit_code`; any thread. A quit before `run` makes `run` return at once.
    void quit(int exit_code);

private:
    static int drain(void* self);
    void abandon_queued();

    const std::thread::id thread_;
    GMainLoop* loop_;
    std::mutex mutex_;
    std::deque<std::function<void(bool)>> jobs_;  // guarded by mutex_
    unsigned wake_source_ = 0;                    // guarded by mutex_; 0 when none is pending
    bool stopped_ = false;                        // guarded by mutex_
    bool quit_requested_ = false;                 // guarded by mutex_
    unsigned quit_source_ = 0;                    // guarded by mutex_
    int exit_code_ = 0;                           // guarded by mutex_
};

}  // namespace quorvane_lib::framework::gtk
