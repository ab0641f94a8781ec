#include "framework/gtk/main_loop.hpp"

#include <glib.h>

namespace quorvane_lib::framework::gtk {

MainLoop::MainLoop() : thread_(std::this_thread::get_id()), loop_(g_main_loop_new(nullptr, FALSE)) {}

MainLoop::~MainLoop() {
    {
        // The default main context outlives us: no source of ours may fire after this.
        std::lock_guard lock(mutex_);
        stopped_ = true;
        if (wake_source_ != 0) g_source_remove(wake_source_);
        if (quit_source_ != 0) g_source_remove(quit_source_);
        wake_source_ = quit_source_ = 0;
    }
    abandon_queued();
    g_main_loop_unref(loop_);
}

bool MainLoop::post(std::function<void(bool)> job) {
    std::lock_guard lock(mutex_);
    if (stopped_) return false;
    jobs_.push_back(std::move(job));
    if (wake_source_ == 0) {
        // Default priority: ahead of redrawing, so replies and events are not held up by painting.
        wake_source_ = g_idle_add_full(G_PRIORITY_DEFAULT, &MainLoop::drain, this, nullptr);
    }
    return true;
}

int MainLoop::drain(void* self) {
    auto* loop = static_cast<MainLoop*>(self);
    for (;;) {
        std::function<void(bool)> job;
        {
            std::lock_guard lock(loop->mutex_);
            if (loop->jobs_.empty() || loop->stopped_) {
                loop->wake_source_ = 0;
                return G_SOURCE_REMOVE;
            }
            job = std::move(loop->jobs_.front());
            loop->jobs_.pop_front();
        }
        job(true);
    }
}

int MainLoop::run() {
    g_main_loop_run(loop_);
    {
        std::lock_guard lock(mutex_);
        stopped_ = true;
    }
    abandon_queued();
    std::lock_guard lock(mutex_);
    return exit_code_;
}

void MainLoop::quit(int exit_code) {
    std::lock_guard lock(mutex_);
    if (quit_requested_) return;
    quit_requested_ = true;
    exit_code_ = exit_code;
    // Quitting from inside the loop is never lost, even when `run` has not started yet; jobs
    // posted before the quit still run first.
    quit_source_ = g_idle_add_full(
        G_PRIORITY_DEFAULT,
        [](gpointer self) {
            auto* loop = static_cast<MainLoop*>(self);
            {
                std::lock_guard held(loop->mutex_);
                loop->quit_source_ = 0;
            }
            g_main_loop_quit(loop->loop_);
            return G_SOURCE_REMOVE;
        },
        this, nullptr);
}

void MainLoop::abandon_queued() {
    std::deque<std::function<void(bool)>> abandoned;
    {
        std::lock_guard lock(mutex_);
        abandoned.swap(jobs_);
    }
    for (auto& job : abandoned) job(false);
}

}  // namespace quorvane_lib::framework::gtk
