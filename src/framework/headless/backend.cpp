/*
 * Plays a windowing backend with no screen. Windows are records kept under mutex_, and every
 * request from the framework is logged in requests_ and can be made to fail per op through fail().
 * The test's own actions, such as closing, resizing, crashing a page or changing the system theme,
 * reach the attached host as window events, always sent after mutex_ is released. A thread of its
 * own runs a job queue as the main loop: post_to_main feeds it, and ScriptedDialogs shows each
 * folder dialog there before answering it from queued answers. run_loop() only waits for quit's
 * code.
 */
#include "framework/headless/backend.hpp"

#include <fmt/format.h>

namespace quorvane_lib::framework::headless {

// --- ScriptedDialogs

void ScriptedDialogs::push(Answer answer) {
    std::lock_guard lock(mutex_);
    answers_.push_back(std::move(answer));
}

void ScriptedDialogs::push_cancel() {
    // An answer with no location, as when the user cancels.
    push([](const FolderDialog&) { return Result<std::optional<Location>>(std::nullopt); });
}

void ScriptedDialogs::push_path(std::filesystem::path path) {
    push([path](const FolderDialog&) { return Result<std::optional<Location>>(Location(path)); });
}

void ScriptedDialogs::push_location(std::string uri) {
    push([uri](const FolderDialog&) { return Result<std::optional<Location>>(Location(uri)); });
}

std::vector<std::string> ScriptedDialogs::titles_shown() const {
    std::lock_guard lock(mutex_);
    return shown_;
}

Result<std::optional<Location>> ScriptedDialogs::pick_folder(const FolderDialog& dialog) {
    // Shown on the main loop like a real dialog; the answer is awaited on the caller's thread.
    auto shown = std::make_shared<std::promise<bool>>();
    // The future is taken before posting, so the job may set its value at any time.
    auto on_screen = shown->get_future();
    // Runs on the loop thread and records the title there. If the loop stops before reaching it,
    // it is called with false, which still resolves the future, so the wait below ends.
    bool queued = backend_.post_to_main([this, shown, title = dialog.title](bool run) {
        if (run) {
            std::lock_guard lock(mutex_);
            shown_.push_back(title);
        }
        shown->set_value(run);
    });
    // Either the loop had stopped before posting, or it dropped the job unrun; either way no
    // answer is consumed.
    if (!queued || !on_screen.get()) return failure("the event loop has stopped");
    Answer answer;
    {
        std::lock_guard lock(mutex_);
        // Answers are used first in, first out; a dialog with none queued fails at once.
        if (answers_.empty()) return failure("no scripted answer for the folder dialog");
        answer = std::move(answers_.front());
        answers_.pop_front();
    }
    // The answer runs outside the lock, so it may push further answers.
    return answer(dialog);
}

// --- HeadlessBackend

namespace {
// E.g. r 255, g 0, b 0, a 128 is logged as "255,0,0,128".
std::string describe(Rgba c) { return fmt::format("{},{},{},{}", c.r, c.g, c.b, c.a); }
}  // namespace

// The thread captures its own copy of loop_, so loop_ must be initialised before main_thread_;
// members are initialised in declaration order.
HeadlessBackend::HeadlessBackend() : dialogs_(*this), main_thread_([loop = loop_] { run_loop(*loop); }) {}

HeadlessBackend::~HeadlessBackend() {
    stop_loop();
    // The last handle may be dropped by a job on the loop itself; that thread cannot join itself.
    // It finishes on its own reference to the loop's state and touches nothing else of ours.
    if (on_main_thread()) {
        main_thread_.detach();
    } else {
        main_thread_.join();
    }
}

void HeadlessBackend::run_loop(MainLoop& loop) {
    std::unique_lock lock(loop.mutex);
    for (;;) {
        // Woken by post_to_main or stop_loop. stopped is checked before the queue, so once it is
        // set no queued job is run with true.
        loop.posted.wait(lock, [&] { return loop.stopped || !loop.jobs.empty(); });
        if (loop.stopped) break;
        auto job = std::move(loop.jobs.front());
        loop.jobs.pop_front();
        // Each job runs unlocked so it can post further jobs.
        lock.unlock();
        job(true);
        // The job and its captures are destroyed before relocking. A capture that drops the last
        // handle thus runs the destructor, whose stop_loop needs this lock, without blocking on
        // it.
        job = nullptr;
        lock.lock();
    }
    // Jobs still queued at stop are each called with false after unlocking, so waiters such as
    // pick_folder learn that the loop is gone.
    auto abandoned = std::move(loop.jobs);
    // Leaves the moved-from queue in a known empty state.
    loop.jobs.clear();
    lock.unlock();
    for (auto& job : abandoned) job(false);
}

void HeadlessBackend::stop_loop() {
    {
        std::lock_guard lock(loop_->mutex);
        loop_->stopped = true;
    }
    // Every waiter is woken, and the loop then sees stopped.
    loop_->posted.notify_all();
}

bool HeadlessBackend::post_to_main(std::function<void(bool)> job) {
    {
        std::lock_guard lock(loop_->mutex);
        // After stop the job is not queued and is never called; the caller gets false.
        if (loop_->stopped) return false;
        loop_->jobs.push_back(std::move(job));
    }
    loop_->posted.notify_all();
    return true;
}

// True only on the loop's own thread.
bool HeadlessBackend::on_main_thread() const { return std::this_thread::get_id() == main_thread_.get_id(); }

// Callers hold mutex_. The request is logged even when it then fails. An injected failure stays in
// force for every later request of that op until clear_failures.
std::optional<Error> HeadlessBackend::record(Op op, std::string_view label, std::string detail) {
    requests_.push_back({op, std::string(label), std::move(detail)});
    if (auto failure = failures_.find(op); failure != failures_.end()) return Error{failure->second};
    return std::nullopt;
}

// Callers hold mutex_; the pointer stays valid until that window is erased.
WindowRecord* HeadlessBackend::find(std::string_view label) {
    auto found = windows_.find(label);
    return found == windows_.end() ? nullptr : &found->second;
}

std::vector<Request> HeadlessBackend::requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

std::optional<WindowRecord> HeadlessBackend::window(const std::string& label) const {
    std::lock_guard lock(mutex_);
    auto found = windows_.find(label);
    if (found == windows_.end()) return std::nullopt;
    return found->second;
}

void HeadlessBackend::fail(Op op, std::string message) {
    std::lock_guard lock(mutex_);
    failures_[op] = std::move(message);
}

void HeadlessBackend::clear_failures() {
    std::lock_guard lock(mutex_);
    failures_.clear();
}

std::vector<HeadlessBackend::Delivered> HeadlessBackend::delivered(const std::string& label) const {
    std::lock_guard lock(mutex_);
    auto found = delivered_.find(label);
    // An unknown label gives an empty list.
    return found == delivered_.end() ? std::vector<Delivered>{} : found->second;
}

std::future<Reply> HeadlessBackend::invoke(const std::string& label, const std::string& command, std::string args_json) {
    bool app_origin = false;
    {
        std::lock_guard lock(mutex_);
        // A label with no window counts as a caller not on the app's page.
        if (const auto* window = find(label)) app_origin = window->app_page;
    }
    auto promise = std::make_shared<std::promise<Reply>>();
    auto future = promise->get_future();
    // The future is fulfilled with whatever reply the host sends through this responder.
    Responder responder([promise](Reply reply) { promise->set_value(std::move(reply)); });
    // Without a host the call is rejected at once, so the returned future is already ready.
    if (host() == nullptr) {
        responder.reject_text("no application is attached");
        return future;
    }
    // Made without mutex_ held, so the host may call back into methods that take it.
    host()->page_call(PageCall{Caller{label, app_origin}, command, std::move(args_json), responder});
    return future;
}

void HeadlessBackend::show_foreign_page(const std::string& label) {
    std::lock_guard lock(mutex_);
    // Later invoke calls from this window report a caller not on the app's page.
    if (auto* window = find(label)) window->app_page = false;
}

void HeadlessBackend::page_crashed(const std::string& label) {
    const WindowEvent ended{WindowEventKind::PageEnded, std::nullopt, std::nullopt,
                            PageEnd{PageEndReason::Crashed, true}};
    // Sent straight to the host, whether or not the label names a window.
    if (host()) host()->window_event(label, ended);
}

void HeadlessBackend::resize(const std::string& label, Size size) {
    if (host()) host()->window_event(label, WindowEvent{WindowEventKind::Resized, size, std::nullopt});
}

void HeadlessBackend::set_system_theme(Theme theme) {
    std::vector<std::string> labels;
    {
        std::lock_guard lock(mutex_);
        system_theme_ = theme;
        // Labels are gathered under the lock and the events sent after it, one ThemeChanged for
        // each window that exists at this moment.
        for (const auto& [label, window] : windows_) labels.push_back(label);
    }
    if (!host()) return;
    for (const auto& label : labels) host()->window_event(label, WindowEvent{WindowEventKind::ThemeChanged, std::nullopt, theme});
}

void HeadlessBackend::set_monitors(std::vector<Monitor> monitors) {
    std::lock_guard lock(mutex_);
    monitors_ = std::move(monitors);
}

std::optional<int> HeadlessBackend::quit_code() const {
    std::lock_guard lock(mutex_);
    return quit_code_;
}

void HeadlessBackend::user_close(const std::string& label) {
    {
        std::lock_guard lock(mutex_);
        // A label with no window sends nothing. Unlike destroy_window, this is neither logged as a
        // request nor subject to fail().
        if (windows_.erase(label) == 0) return;
    }
    if (host()) host()->window_event(label, WindowEvent{WindowEventKind::Destroyed, std::nullopt, std::nullopt});
}

int HeadlessBackend::run_loop() {
    // The loop itself runs on its own thread from the start; this only waits for the way out.
    std::unique_lock lock(mutex_);
    // Blocks the calling thread until quit stores a code.
    quit_asked_.wait(lock, [&] { return quit_code_.has_value(); });
    return *quit_code_;
}

void HeadlessBackend::quit(int code) {
    {
        std::lock_guard lock(mutex_);
        // Only the first code is kept: quit(3) then quit(0) makes run_loop return 3.
        if (!quit_code_) quit_code_ = code;
    }
    quit_asked_.notify_all();
}

void HeadlessBackend::minimize(const std::string& label) {
    std::lock_guard lock(mutex_);
    if (auto* window = find(label)) {
        // Not logged as a request; minimizing also drops focus.
        window->minimized = true;
        window->focused = false;
    }
}

void HeadlessBackend::user_hide(const std::string& label) {
    std::lock_guard lock(mutex_);
    if (auto* window = find(label)) {
        // Not logged as a request; hiding also drops focus.
        window->visible = false;
        window->focused = false;
    }
}

Result<void> HeadlessBackend::create_window(const WindowSpec& spec) {
    std::lock_guard lock(mutex_);
    // Logged before the duplicate check, so a refused duplicate still appears in requests().
    if (auto failed = record(Op::Create, spec.label, spec.title)) return tl::unexpected(*failed);
    if (find(spec.label)) return failure("a window with label `" + spec.label + "` already exists");
    WindowRecord window;
    window.spec = spec;
    window.title = spec.title;
    window.visible = spec.visible;
    // Focus needs visibility: a spec that is focused but hidden starts unfocused.
    window.focused = spec.visible && spec.focused;
    window.fullscreen = spec.fullscreen;
    window.background = spec.background;
    window.app_page = true;  // every window the framework creates loads the embedded page
    window.webview_background = spec.background;
    window.theme = spec.theme;
    windows_.emplace(spec.label, std::move(window));
    return {};
}

// Each request: record it, honour an injected failure, then change the recorded window.
Result<void> HeadlessBackend::apply(Op op, std::string_view label, std::string detail,
                                   const std::function<void(WindowRecord&)>& change) {
    // change runs while mutex_ is held, so it must not call back into this backend.
    std::lock_guard lock(mutex_);
    if (auto failed = record(op, label, std::move(detail))) return tl::unexpected(*failed);
    WindowRecord* window = find(label);
    if (window == nullptr) return failure(fmt::format("window `{}` not found", label));
    change(*window);
    return {};
}

Result<void> HeadlessBackend::show_window(std::string_view label) {
    return apply(Op::Show, label, "", [](WindowRecord& w) { w.visible = true; });
}
Result<void> HeadlessBackend::hide_window(std::string_view label) {
    return apply(Op::Hide, label, "", [](WindowRecord& w) { w.visible = false; });
}
Result<void> HeadlessBackend::focus_window(std::string_view label) {
    // Focus is set even on a hidden or minimized window.
    return apply(Op::Focus, label, "", [](WindowRecord& w) { w.focused = true; });
}
Result<void> HeadlessBackend::unminimize_window(std::string_view label) {
    return apply(Op::Unminimize, label, "", [](WindowRecord& w) { w.minimized = false; });
}
Result<void> HeadlessBackend::set_title(std::string_view label, std::string_view title) {
    return apply(Op::SetTitle, label, std::string(title), [&](WindowRecord& w) { w.title = std::string(title); });
}
Result<void> HeadlessBackend::set_fullscreen(std::string_view label, bool fullscreen) {
    bool changed = false;
    Size size;
    auto applied = apply(Op::SetFullscreen, label, fullscreen ? "true" : "false", [&](WindowRecord& w) {
        // changed is false when the window already had that state, so no Resized notice is sent
        // for it.
        changed = w.fullscreen != fullscreen;
        w.fullscreen = fullscreen;
        // The notice carries the size from the creation spec, not one set through
        // set_physical_size.
        size = w.spec.size;
    });
    // As with a real window, entering or leaving full screen resizes it; that notice is how the
    // page learns the new state.
    if (applied && changed && host()) host()->window_event(std::string(label), WindowEvent{WindowEventKind::Resized, size, std::nullopt});
    return applied;
}
Result<void> HeadlessBackend::set_background(std::string_view label, Rgba colour) {
    return apply(Op::SetBackground, label, describe(colour), [&](WindowRecord& w) { w.background = colour; });
}

Result<void> HeadlessBackend::set_webview_background(std::string_view label, Rgba colour) {
    return apply(Op::SetWebviewBackground, label, describe(colour), [&](WindowRecord& w) { w.webview_background = colour; });
}
Result<void> HeadlessBackend::set_theme(std::string_view label, std::optional<Theme> theme) {
    // The request's detail is "dark", "light" or "none".
    return apply(Op::SetTheme, label, theme ? (*theme == Theme::Dark ? "dark" : "light") : "none",
                 [&](WindowRecord& w) { w.theme = theme; });
}
Result<Theme> HeadlessBackend::system_theme(std::string_view label) {
    std::lock_guard lock(mutex_);
    // Logged and checked for an injected failure before the window is looked up, as with every
    // other request.
    if (auto failed = record(Op::SystemTheme, label, "")) return tl::unexpected(*failed);
    if (find(label) == nullptr) return failure(fmt::format("window `{}` not found", label));
    return system_theme_;
}
Result<void> HeadlessBackend::set_position(std::string_view label, std::int32_t x, std::int32_t y) {
    return apply(Op::SetPosition, label, fmt::format("{},{}", x, y), [&](WindowRecord& w) { w.position = {x, y}; });
}
Result<void> HeadlessBackend::set_physical_size(std::string_view label, std::uint32_t width, std::uint32_t height) {
    return apply(Op::SetSize, label, fmt::format("{}x{}", width, height),
                 [&](WindowRecord& w) { w.physical_size = {width, height}; });
}
Result<void> HeadlessBackend::set_ignore_cursor_events(std::string_view label, bool ignore) {
    return apply(Op::IgnoreCursor, label, ignore ? "true" : "false", [&](WindowRecord& w) { w.ignores_cursor = ignore; });
}
Result<void> HeadlessBackend::place_below_icons(std::string_view label) {
    return apply(Op::PlaceBelowIcons, label, "", [](WindowRecord& w) { w.below_icons = true; });
}
Result<std::vector<Monitor>> HeadlessBackend::monitors() {
    std::lock_guard lock(mutex_);
    // Logged with an empty label; the answer is the list last given to set_monitors.
    if (auto failed = record(Op::Monitors, "", "")) return tl::unexpected(*failed);
    return monitors_;
}

Result<bool> HeadlessBackend::is_fullscreen(std::string_view label) {
    std::lock_guard lock(mutex_);
    if (auto failed = record(Op::IsFullscreen, label, "")) return tl::unexpected(*failed);
    WindowRecord* window = find(label);
    if (window == nullptr) return failure(fmt::format("window `{}` not found", label));
    return window->fullscreen;
}

Result<void> HeadlessBackend::destroy_window(std::string_view label) {
    {
        std::lock_guard lock(mutex_);
        if (auto failed = record(Op::Destroy, label, "")) return tl::unexpected(*failed);
        auto found = windows_.find(label);
        if (found == windows_.end()) return failure(fmt::format("window `{}` not found", label));
        windows_.erase(found);
    }
    // Sent after the lock is released, with the window already gone from windows_.
    if (host()) host()->window_event(std::string(label), WindowEvent{WindowEventKind::Destroyed, std::nullopt, std::nullopt});
    return {};
}

void HeadlessBackend::deliver_event(std::string_view label, const EventDelivery& delivery) {
    std::lock_guard lock(mutex_);
    // Stored per label whether or not that window exists; deliveries are not logged as requests
    // and are not subject to fail().
    delivered_[std::string(label)].push_back({delivery.event, delivery.payload, delivery.listeners});
}

}  // namespace quorvane_lib::framework::headless
