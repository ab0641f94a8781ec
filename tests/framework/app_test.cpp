/*
 * Exercises the headless framework app: per-type managed state, jobs on the main loop and how they
 * fail once it stops, event emission to windows through page listeners, and window requests that
 * the backend records or fails on demand. Helpers build an app from a GrantTable of page-op
 * grants. They subscribe a page by invoking the listen op through the backend and parsing the
 * listener id from the reply. Deliveries are read only after flush_events.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "framework/headless/app.hpp"

namespace quorvane_lib::framework {
namespace {

using headless::HeadlessApp;
using headless::Op;

// Uses EXPECT rather than ASSERT because gtest's ASSERT macros can only be used in functions that
// return void.
HeadlessApp make_app(GrantTable grants = {}) {
    Builder builder;
    builder.grants(std::move(grants));
    auto built = headless::build(builder);
    EXPECT_TRUE(built.has_value());
    return *built;
}

// The fixed title "t" is what appears in the recorded Create request below.
WindowSpec spec(std::string label) {
    WindowSpec s;
    s.label = std::move(label);
    s.title = "t";
    return s;
}

// Subscribes a window's page to an event the way the page does, through the gate.
std::uint64_t subscribe(HeadlessApp& h, const std::string& label, const std::string& event) {
    // The reply's json holds the listener id as digits. The event name is spliced into the JSON
    // unescaped, so it must not contain quotes.
    auto reply = h.backend->invoke(label, std::string(page_ops::listen), R"({"event":")" + event + "\"}").get();
    EXPECT_TRUE(reply.ok) << reply.json;
    return std::stoull(reply.json);
}

GrantTable page_ops_for(std::vector<std::string> labels) {
    GrantTable table;
    for (auto op : page_ops::all) {
        // Gives each listed label every page op, so pages in those windows can both listen and
        // unlisten.
        for (const auto& label : labels) table[std::string(op)].push_back(Grant{{label}, {}, true});
    }
    return table;
}

// manage_new succeeds only for the first object of a type. The second call with Counter{5} is
// refused without replacing the object, so both the address and the value 0 stay the same. An
// unmanaged type gives nullptr from try_state and a logic_error from state.
TEST(AppState, OneObjectPerTypeKeptAtItsAddress) {
    auto h = make_app();
    struct Counter {
        int value = 0;
    };
    EXPECT_TRUE(h.app.manage_new<Counter>());
    Counter* first = &h.app.state<Counter>();
    EXPECT_FALSE(h.app.manage_new<Counter>(Counter{5}));
    EXPECT_EQ(&h.app.state<Counter>(), first);
    EXPECT_EQ(h.app.state<Counter>().value, 0);
    EXPECT_EQ(h.app.try_state<std::string>(), nullptr);
    EXPECT_THROW(h.app.state<std::string>(), std::logic_error);
}

TEST(MainLoop, RunsJobsOnTheMainThreadAndFailsOnceStopped) {
    auto h = make_app();
    auto on_main = h.app.run_on_main([&] { return h.app.on_main_thread(); }).get();
    ASSERT_TRUE(on_main.has_value());
    EXPECT_TRUE(*on_main);

    // A job queued behind a busy loop that then stops is abandoned, not left hanging.
    std::promise<void> release, started;
    // The busy job holds the main loop until release is set, and started guarantees it is running
    // before the next job is queued behind it.
    auto busy = h.app.run_on_main([&started, f = release.get_future().share()] {
        started.set_value();
        f.wait();
    });
    started.get_future().wait();
    auto queued = h.app.run_on_main([] { return 1; });
    // The loop stops while busy is running and queued is waiting. Busy still completes, queued
    // fails with the stop text, and every later job or window request fails the same way.
    h.backend->stop_loop();
    release.set_value();
    EXPECT_TRUE(busy.get().has_value());
    EXPECT_EQ(queued.get(), failure("the event loop has stopped"));
    EXPECT_EQ(h.app.run_on_main([] { return 1; }).get(), failure("the event loop has stopped"));
    // Window requests from other threads go the same way.
    EXPECT_FALSE(h.app.create_window(spec("main")).has_value());
}

// Four threads emit 200 events each. Each window must receive all 800, each delivery must be
// addressed only to that window's one listener, and each thread's n values must arrive as 0, 1, 2
// and so on. The interleaving between threads may be arbitrary.
TEST(Events, EveryWindowSeesEmissionsInOrderFromManyThreads) {
    auto h = make_app(page_ops_for({"main", "carousel"}));
    ASSERT_TRUE(h.app.create_window(spec("main")));
    ASSERT_TRUE(h.app.create_window(spec("carousel")));
    auto main_id = subscribe(h, "main", "tick");
    auto carousel_id = subscribe(h, "carousel", "tick");

    constexpr int threads = 4, per_thread = 200;
    std::vector<std::thread> emitters;
    for (int t = 0; t < threads; ++t) {
        emitters.emplace_back([&, t] {
            for (int i = 0; i < per_thread; ++i) {
                // A failing ASSERT here returns only from the lambda, so that thread stops
                // emitting and the size check below catches it.
                ASSERT_TRUE(h.app.emit("tick", nlohmann::json{{"thread", t}, {"n", i}}));
            }
        });
    }
    for (auto& e : emitters) e.join();
    h.app.flush_events();

    for (auto [label, id] : {std::pair{"main", main_id}, std::pair{"carousel", carousel_id}}) {
        auto got = h.backend->delivered(label);
        ASSERT_EQ(got.size(), std::size_t(threads * per_thread)) << label;
        // Holds the next n expected from each thread.
        std::vector<int> next(threads, 0);
        for (const auto& d : got) {
            EXPECT_EQ(d.listeners, std::vector<std::uint64_t>{id});
            auto payload = nlohmann::json::parse(d.payload);
            int t = payload["thread"];
            EXPECT_EQ(payload["n"], next[static_cast<std::size_t>(t)]++) << label;
        }
    }
}

// Traced: the first payload is sent to main only, and the second reaches both windows because
// carousel's unlisten of main's id is answered ok but removes nothing. The third reaches only
// carousel after main unlistens itself. Main's "other" listener never fires, and an emission with
// no listeners still succeeds.
TEST(Events, TargetedEmissionReachesOnlyThatWindowAndListenersCanLeave) {
    auto h = make_app(page_ops_for({"main", "carousel"}));
    ASSERT_TRUE(h.app.create_window(spec("main")));
    ASSERT_TRUE(h.app.create_window(spec("carousel")));
    auto main_id = subscribe(h, "main", "main-navigate");
    subscribe(h, "carousel", "main-navigate");
    subscribe(h, "main", "other");

    ASSERT_TRUE(h.app.emit_to("main", "main-navigate", nlohmann::json("settings")));
    ASSERT_TRUE(h.app.emit("unheard"));
    // Another window cannot remove main's listener; main can.
    auto foreign = h.backend->invoke("carousel", std::string(page_ops::unlisten), "{\"id\":" + std::to_string(main_id) + "}");
    EXPECT_TRUE(foreign.get().ok);
    ASSERT_TRUE(h.app.emit("main-navigate", nlohmann::json("library")));
    auto own = h.backend->invoke("main", std::string(page_ops::unlisten), "{\"id\":" + std::to_string(main_id) + "}");
    EXPECT_TRUE(own.get().ok);
    ASSERT_TRUE(h.app.emit("main-navigate", nlohmann::json("civitai")));
    h.app.flush_events();

    auto main_got = h.backend->delivered("main");

    ASSERT_EQ(main_got.size(), 2u);
    EXPECT_EQ(main_got[0].payload, "\"settings\"");
    EXPECT_EQ(main_got[1].payload, "\"library\"");
    auto carousel_got = h.backend->delivered("carousel");
    ASSERT_EQ(carousel_got.size(), 2u);
    EXPECT_EQ(carousel_got[0].payload, "\"library\"");
    EXPECT_EQ(carousel_got[1].payload, "\"civitai\"");

    // A name containing a space and '!' is rejected.
    EXPECT_FALSE(h.app.emit("bad name!"));
}

// After main's page crashes, its old listener is dropped. The reloaded page's new id is the only
// one main's delivery names, while carousel's listener is unaffected.
TEST(Events, APageLoadedAgainAfterItsProcessCrashedHasOnlyItsOwnListeners) {
    auto h = make_app(page_ops_for({"main", "carousel"}));
    ASSERT_TRUE(h.app.create_window(spec("main")));
    ASSERT_TRUE(h.app.create_window(spec("carousel")));
    subscribe(h, "main", "main-navigate");
    auto carousel_id = subscribe(h, "carousel", "main-navigate");

    h.backend->page_crashed("main");
    auto new_id = subscribe(h, "main", "main-navigate");
    ASSERT_TRUE(h.app.emit("main-navigate", nlohmann::json("settings")));
    h.app.flush_events();

    auto main_got = h.backend->delivered("main");
    ASSERT_EQ(main_got.size(), 1u);
    EXPECT_EQ(main_got[0].listeners, std::vector<std::uint64_t>{new_id});
    auto carousel_got = h.backend->delivered("carousel");
    ASSERT_EQ(carousel_got.size(), 1u);
    EXPECT_EQ(carousel_got[0].listeners, std::vector<std::uint64_t>{carousel_id});
}

// Every window call is recorded as an op, the label and its argument as text; the background, for
// example, is recorded as "11,12,14,255". An injected SetFullscreen failure reaches the caller and
// leaves the backend window fullscreen, yet the request is still recorded. After destroy, the
// label no longer resolves to a window.
TEST(Windows, RequestsAreRecordedAndInjectedFailuresReachTheCaller) {
    auto h = make_app();
    auto main = h.app.create_window(spec("main"));
    ASSERT_TRUE(main);
    EXPECT_FALSE(h.app.create_window(spec("main")));  // labels are unique
    EXPECT_TRUE(main->set_title("Quorvane"));
    EXPECT_TRUE(main->set_fullscreen(true));
    EXPECT_EQ(main->is_fullscreen(), true);
    EXPECT_TRUE(main->set_background(Rgba{11, 12, 14, 255}));
    EXPECT_TRUE(main->unminimize());
    EXPECT_TRUE(main->show());
    EXPECT_TRUE(main->focus());

    h.backend->fail(Op::SetFullscreen, "no display");
    EXPECT_EQ(main->set_fullscreen(false), failure("no display"));
    EXPECT_EQ(h.backend->window("main")->fullscreen, true);
    h.backend->clear_failures();

    EXPECT_TRUE(main->destroy());
    EXPECT_FALSE(h.app.window("main").has_value());
    EXPECT_EQ(h.backend->requests(),
              (std::vector<headless::Request>{{Op::Create, "main", "t"},
                                              {Op::SetTitle, "main", "Quorvane"},
                                              {Op::SetFullscreen, "main", "true"},
                                              {Op::IsFullscreen, "main", ""},
                                              {Op::SetBackground, "main", "11,12,14,255"},
                                              {Op::Unminimize, "main", ""},
                                              {Op::Show, "main", ""},
                                              {Op::Focus, "main", ""},
                                              {Op::SetFullscreen, "main", "false"},
                                              {Op::Destroy, "main", ""}}));
}

// While the blocker holds the main loop, two threads open the same label. One must be refused at
// once, which means the label is reserved before the request reaches the loop. The spin waits at
// most 5 s, polling each future for 5 ms. After release, exactly one window and one Create request
// exist.
TEST(Windows, TwoConcurrentOpensOfOneLabelMakeOneWindow) {
    auto h = make_app();
    // Both opens are made while the main loop is busy, so neither has reached the backend yet.
    std::promise<void> release, busy;
    auto blocker = h.app.run_on_main([&busy, f = release.get_future().share()] {
        busy.set_value();
        f.wait();
    });
    busy.get_future().wait();
    auto first = std::async(std::launch::async, [&] { return h.app.create_window(spec("main")).has_value(); });
    auto second = std::async(std::launch::async, [&] { return h.app.create_window(spec("main")).has_value(); });
    // One of them is refused at once, before any request is made.
    auto ready = [](std::future<bool>& f) { return f.wait_for(std::chrono::milliseconds(5)) == std::future_status::ready; };
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!ready(first) && !ready(second) && std::chrono::steady_clock::now() < deadline) {
    }
    EXPECT_TRUE(ready(first) || ready(second)) << "both opens waited for the main loop";
    release.set_value();
    int made = int(first.get()) + int(second.get());
    EXPECT_EQ(made, 1);
    auto requests = h.backend->requests();
    EXPECT_EQ(std::count_if(requests.begin(), requests.end(), [](const headless::Request& r) { return r.op == Op::Create; }), 1);
    EXPECT_EQ(h.app.window_labels(), std::vector<std::string>{"main"});
}

// The injected failure must also release the label reserved by the attempt; otherwise the retry
// would be refused as a duplicate.
TEST(Windows, AFailedCreationFreesTheLabel) {
    auto h = make_app();
    h.backend->fail(Op::Create, "no display");
    EXPECT_EQ(h.app.create_window(spec("main")), failure("no display"));
    EXPECT_TRUE(h.app.window_labels().empty());
    h.backend->clear_failures();
    EXPECT_TRUE(h.app.create_window(spec("main")));
}

TEST(Windows, ATaskWaitingForTheMainThreadLetsOtherTasksRun) {
    // One worker only: the task that waits for the main thread must not hold the only worker
    // while the main thread waits for another task.
    Runtime runtime(Runtime::Options{.workers = 1, .max_blocking = 4, .blocking_keep_alive = std::chrono::milliseconds(1000)});
    Builder builder;
    builder.runtime(runtime);
    auto h = *headless::build(builder);
    ASSERT_TRUE(h.app.create_window(spec("main")));
    std::promise<void> other_ran;
    auto other = other_ran.get_future().share();
    auto main_busy = h.app.run_on_main([other] { return other.wait_for(std::chrono::seconds(10)) == std::future_status::ready; });
    std::promise<bool> shown;
    runtime.spawn([&] { shown.set_value(h.app.window("main")->show().has_value()); });
    runtime.spawn([&] { other_ran.set_value(); });
    auto main_saw_other = main_busy.get();
    ASSERT_TRUE(main_saw_other.has_value());
    EXPECT_TRUE(*main_saw_other) << "the second task never ran while the first waited for the main thread";
    EXPECT_TRUE(shown.get_future().get());
}

}  // namespace
}  // namespace quorvane_lib::framework

namespace quorvane_lib::framework {
namespace {

// The window-event handler may be called off the test thread, so seen is guarded by a mutex. Only
// listen is granted. Resizing carousel must reach only carousel's page, with width and height as
// floating-point numbers and keys in alphabetical order, and must give the handler exactly one
// Resized event for carousel.
TEST(Windows, ResizeReachesOnlyThatWindowsPageAndTheWindowEventHandler) {
    std::vector<std::pair<std::string, WindowEventKind>> seen;
    std::mutex seen_mutex;
    Builder builder;
    GrantTable grants;
    for (const char* label : {"main", "carousel"}) grants[std::string(page_ops::listen)].push_back(Grant{{label}, {}, true});
    builder.grants(grants).window_events([&](const Window& w, const WindowEvent& event) {
        std::lock_guard lock(seen_mutex);
        seen.emplace_back(w.label(), event.kind);
    });
    auto h = *headless::build(builder);
    for (const char* label : {"main", "carousel"}) {
        WindowSpec s;
        s.label = label;
        ASSERT_TRUE(h.app.create_window(s));
        ASSERT_TRUE(h.backend->invoke(label, std::string(page_ops::listen), R"({"event":"framework:window-resized"})").get().ok);
    }
    h.backend->resize("carousel", Size{1920, 1080});
    h.app.flush_events();
    EXPECT_TRUE(h.backend->delivered("main").empty());
    auto got = h.backend->delivered("carousel");
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].payload, R"({"height":1080.0,"width":1920.0})");
    std::lock_guard lock(seen_mutex);
    EXPECT_EQ(seen, (std::vector<std::pair<std::string, WindowEventKind>>{{"carousel", WindowEventKind::Resized}}));
}

}  // namespace
}  // namespace quorvane_lib::framework
