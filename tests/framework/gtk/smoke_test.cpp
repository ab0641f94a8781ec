// The GTK backend in a real window: the demo page runs one check per test and reports what it
// saw. Needs a display (label `display`; the test script provides a virtual one).

#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <thread>

#include <nlohmann/json.hpp>

#include <gtk/gtk.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>

#include "framework/gtk/appearance.hpp"
#include "framework/gtk/demo/demo_app.hpp"
#include "framework/gtk/fake_portal.hpp"
#include "framework/gtk/menu_host.hpp"
#include "framework/gtk/page_scheme.hpp"
#include "framework/gtk/tray.hpp"
#include "support/temp_dir.hpp"

namespace {

namespace fw = quorvane_lib::framework;
using nlohmann::json;

// Fixture for tests that drive the demo application in a real GTK window. Its helpers run the
// backend's main loop until a page report arrives or a condition holds, each with a time limit.
class GtkSmoke : public ::testing::Test {
protected:
    // Runs once before the suite's tests. The static TempDir lives until program exit, so the
    // folders outlive every test.
    static void SetUpTestSuite() {
        // WebKit keeps caches and site data under the user's folders: give it throw-away ones.
        static quorvane_test::TempDir home;
        setenv("HOME", home.path().c_str(), 1);
        for (const char* name : {"XDG_CACHE_HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_STATE_HOME"}) {
            // Each variable gets a subfolder of the temporary home named after the variable
            // itself, for example HOME/XDG_CACHE_HOME.
            setenv(name, (home.path() / name).c_str(), 1);
        }
    }

    // Opens the demo window on `setup.scenario` and runs the main loop until the page reports
    // that check (or the time runs out); answers the report's value.
    json run(quorvane_gtk_demo::Setup setup, std::chrono::seconds limit = std::chrono::seconds(60)) {
        // The scenario name is copied here because setup is moved into start() below.
        std::string wanted = setup.scenario;
        std::optional<json> value;
        fw::gtk::GtkBackend* backend = nullptr;
        setup.acceleration = fw::gtk::HardwareAcceleration::Never;
        // Only the first report named after the scenario counts. It quits the loop with 0, which
        // is the code expected below; other names and later reports are ignored.
        setup.on_report = [&](const std::string& name, const std::string& text) {
            if (name != wanted || value) return;
            value = json::parse(text);
            backend->quit(0);
        };
        auto started = quorvane_gtk_demo::start(std::move(setup));
        if (!started) {
            ADD_FAILURE() << started.error().message;
            // A null json makes the caller's field checks fail with a mismatch.
            return nullptr;
        }
        backend = started->backend;
        std::mutex mutex;
        std::condition_variable ended;
        bool over = false;
        // Waits off the main thread. If the loop has not ended within limit, it quits with 2, and
        // the code check below then reports the timeout.
        std::thread watchdog([&] {
            std::unique_lock lock(mutex);
            if (!ended.wait_for(lock, limit, [&] { return over; })) backend->quit(2);
        });
        // Blocks this thread until a report, the watchdog or the backend ends the loop.
        int code = backend->run_loop();
        {
            std::lock_guard lock(mutex);
            // Setting over under the lock and then notifying lets the watchdog return without
            // quitting the loop.
            over = true;
        }
        ended.notify_all();
        watchdog.join();
        EXPECT_EQ(code, 0) << "the page did not report `" << wanted << "` in time";
        return value.value_or(nullptr);
    }

    // Runs the main loop until `done` holds (checked on the main thread) or the time runs out.
    static bool run_until(fw::gtk::GtkBackend* backend, std::function<bool()> done,
                          std::chrono::milliseconds limit = std::chrono::milliseconds(10000)) {
        // The poll state lives on this frame. The timeout source removes itself as it quits the
        // loop, so it does not fire after run_until returns.
        struct Poll {
            std::function<bool()> done;
            fw::gtk::GtkBackend* backend;
            std::chrono::steady_clock::time_point end;
            bool met = false;
        } poll{std::move(done), backend, std::chrono::steady_clock::now() + limit};
        // Polls every 20 ms on the default main context. With the default 10000 ms limit, that is
        // about 500 checks.
        g_timeout_add(
            20,
            [](gpointer data) -> gboolean {
                auto* p = static_cast<Poll*>(data);
                p->met = p->done();
                // Keeps polling while the condition is unmet and time remains. Otherwise it quits
                // with 0 either way, and met tells the caller which case ended it.
                if (!p->met && std::chrono::steady_clock::now() < p->end) return G_SOURCE_CONTINUE;
                p->backend->quit(0);
                return G_SOURCE_REMOVE;
            },
            &poll);
        backend->run_loop();
        return poll.met;
    }

    // Collects the command's whole standard output. The result is empty if popen fails. Standard
    // error is not captured.
    static std::string output_of(const std::string& command) {
        std::string text;
        if (FILE* pipe = popen(command.c_str(), "r")) {
            char buffer[4096];
            for (std::size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) text.append(buffer, n);
            pclose(pipe);
        }
        return text;
    }

    static bool prefers_dark() {
        gboolean dark = FALSE;
        // Reads GTK's own dark-theme setting, which the backend changes from the portal value or
        // an explicit theme.
        g_object_get(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", &dark, nullptr);
        return dark != FALSE;
    }

    static quorvane_gtk_demo::Setup scenario(std::string name) {
        quorvane_gtk_demo::Setup setup;
        setup.scenario = std::move(name);
        return setup;
    }
};

TEST_F(GtkSmoke, PageBootsFromItsOwnSchemeWithTheHostObjectAndThePolicyHeader) {
    json seen = run(scenario("boot"));
    EXPECT_EQ(seen["hasHost"], true);
    EXPECT_EQ(seen["origin"], "quorvane://app");
    // The content-security policy arrived as a header: the page's inline script was refused.
    EXPECT_EQ(seen["inlineScriptRan"], false);
}

// The reply echoes the argument and names the calling window demo. An unknown command is refused
// with exactly this message.
TEST_F(GtkSmoke, InvokeGetsItsReplyAndTheCallingWindowIsKnownNatively) {
    json seen = run(scenario("invoke"));
    EXPECT_EQ(seen["reply"], (json{{"echo", "hello"}, {"window", "demo"}}));
    EXPECT_EQ(seen["refused"], "Command no_such_command not found");
}

// The page claims another window's label, but the ACL of the real calling window refuses it. The
// error arrives as a JSON-encoded string, which is why the expectation uses dump().
TEST_F(GtkSmoke, ForgedLabelIsJudgedByTheRealWindow) {
    json seen = run(scenario("forged"));
    EXPECT_EQ(seen["ok"], false);
    EXPECT_EQ(seen["json"], json("Command demo_secret not allowed by ACL").dump());
}

TEST_F(GtkSmoke, EventsArriveInEmissionOrder) {
    json seen = run(scenario("events"));
    ASSERT_TRUE(seen.is_array());
    ASSERT_EQ(seen.size(), 200u);
    // Checks each of the 200 events in turn: the value at index i must be i, so any drop or
    // reordering fails at its position.
    for (int i = 0; i < 200; ++i) EXPECT_EQ(seen[static_cast<std::size_t>(i)], i) << "at " << i;
}

TEST_F(GtkSmoke, NavigationToAnotherOriginAndNewWindowsAreRefused) {
    json seen = run(scenario("navigation"));
    EXPECT_EQ(seen["stayed"], true);
    EXPECT_EQ(seen["popup"], true);
}

TEST_F(GtkSmoke, FullScreenToggleSendsResizeNoticesAndIsTracked) {
    json seen = run(scenario("fullscreen"));
    EXPECT_EQ(seen["before"], false);
    EXPECT_EQ(seen["entered"], true);
    EXPECT_EQ(seen["left"], true);
    // The resize notices are counted in both directions, and each needs at least one.
    EXPECT_GE(seen["noticesIn"].get<int>(), 1);
    EXPECT_GE(seen["noticesOut"].get<int>(), 1);
}

TEST_F(GtkSmoke, AnImageFromTheAssetServerHasItsNaturalSize) {
    quorvane_test::TempDir media;
    auto image = media / "a picture #1.png";  // characters the URL must carry encoded
    // Needs ImageMagick's convert. Width and height differ, so swapped dimensions would fail the
    // checks below.
    ASSERT_EQ(std::system(("convert -size 321x123 xc:'#3366cc' '" + image.string() + "'").c_str()), 0);
    auto setup = scenario("image");
    setup.media_folder = media.path();
    setup.image_path = image.string();
    json seen = run(std::move(setup));
    EXPECT_EQ(seen["ok"], true) << seen;
    EXPECT_EQ(seen["width"], 321);
    EXPECT_EQ(seen["height"], 123);
}

TEST_F(GtkSmoke, ATenMegabyteVideoFromTheAssetServerPlaysAndSeeks) {
    quorvane_test::TempDir media;
    auto video = media / "clip.mp4";
    // 12 seconds at 7 Mbit/s is about 12 × 7 / 8 = 10.5 MB, just above the 10 MB floor checked
    // next. faststart puts the index at the front of the file.
    ASSERT_EQ(std::system(("ffmpeg -v error -f lavfi -i testsrc2=size=1280x720:rate=30 -t 12 -c:v libx264 "
                           "-preset ultrafast -b:v 7M -maxrate 7M -bufsize 14M -pix_fmt yuv420p -movflags +faststart '" +
                           video.string() + "'")
                              .c_str()),
              0);
    ASSERT_GE(std::filesystem::file_size(video), 10u * 1000 * 1000);
    auto setup = scenario("video");
    setup.media_folder = media.path();
    setup.video_path = video.string();
    json seen = run(std::move(setup));
    ASSERT_EQ(seen["ok"], true) << seen;
    EXPECT_NEAR(seen["duration"].get<double>(), 12.0, 0.5);
    EXPECT_EQ(seen["played"], true) << seen;
    EXPECT_EQ(seen["seeked"], true) << seen;
    // The position after the seek must be within half a second of the target the page chose.
    EXPECT_NEAR(seen["at"].get<double>(), seen["target"].get<double>(), 0.5) << seen;
}

TEST_F(GtkSmoke, AReplyToAClosedWindowIsDroppedSafely) {
    std::optional<fw::Responder> held;
    bool asked = false;
    auto setup = scenario("hold");
    setup.acceleration = fw::gtk::HardwareAcceleration::Never;
    // The responder for the held call is copied out, so it can be answered after the page is gone.
    setup.on_hold = [&](fw::Responder responder) { held = responder; };
    // asked latches once the page has reported hold.
    setup.on_report = [&](const std::string& name, const std::string&) { asked = asked || name == "hold"; };
    auto started = quorvane_gtk_demo::start(std::move(setup));
    ASSERT_TRUE(started) << started.error().message;
    auto* backend = started->backend;
    bool answered_late = false;
    std::thread answer;
    // The page waits for its call; the window closes; then the answer comes from another thread.
    EXPECT_TRUE(run_until(backend, [&] {
        // On the first poll where the page has asked and the responder is held, the window is
        // destroyed and the answer is sent from a new thread. answer.joinable() stops this from
        // happening twice.
        if (asked && held && !answer.joinable()) {
            EXPECT_TRUE(backend->destroy_window(quorvane_gtk_demo::kWindowLabel));
            answer = std::thread([&] {
                held->resolve("\"too late\"");
                answered_late = true;
            });
            // Returns false so the loop keeps polling until the other thread has resolved the
            // call.
            return false;
        }
        return answered_late;
    }));
    if (answer.joinable()) answer.join();
    // The responder counts as answered even though its window no longer exists.
    EXPECT_TRUE(held && held->answered());
    EXPECT_TRUE(started->app.window_labels().empty());
}

// Expects a single monitor at the origin, sized like the X root window, and then places a window
// over it as the desktop background.
TEST_F(GtkSmoke, MonitorsAndTheDesktopBackgroundWindowsHints) {
    auto started = quorvane_gtk_demo::start(scenario("boot"));
    ASSERT_TRUE(started) << started.error().message;
    auto* backend = started->backend;
    auto monitors = backend->monitors();
    ASSERT_TRUE(monitors);
    ASSERT_EQ(monitors->size(), 1u);
    std::string root = output_of("xwininfo -root");
    auto& screen = (*monitors)[0];
    EXPECT_EQ(screen.x, 0);
    EXPECT_EQ(screen.y, 0);
    // The trailing newline stops a width such as 1280 from also matching 12800.
    EXPECT_NE(root.find("Width: " + std::to_string(screen.width) + "\n"), std::string::npos) << root;
    EXPECT_NE(root.find("Height: " + std::to_string(screen.height) + "\n"), std::string::npos) << root;

    fw::WindowSpec spec;
    spec.label = "desktop";
    spec.title = "Quorvane desktop test";
    spec.page = "/demo.html";
    spec.visible = false;
    spec.resizable = false;
    spec.decorations = false;
    spec.focusable = false;
    spec.all_workspaces = true;
    ASSERT_TRUE(started->app.create_window(spec));
    ASSERT_TRUE(backend->set_position("desktop", screen.x, screen.y));
    ASSERT_TRUE(backend->set_physical_size("desktop", screen.width, screen.height));
    ASSERT_TRUE(backend->place_below_icons("desktop"));
    ASSERT_TRUE(backend->set_ignore_cursor_events("desktop", true));
    ASSERT_TRUE(backend->show_window("desktop"));

    std::string id;
    // Looks for the visible window by exact title, up to 200 times at 50 ms (about ten seconds).
    // The main thread runs the loop meanwhile so the window can map. The loop is quit either way.
    std::thread probe([&] {
        for (int i = 0; i < 200 && id.empty(); ++i) {
            id = output_of("xdotool search --onlyvisible --name '^Quorvane desktop test$' 2>/dev/null | head -n 1");
            while (!id.empty() && (id.back() == '\n' || id.back() == ' ')) id.pop_back();
            if (id.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        backend->quit(0);
    });
    backend->run_loop();
    probe.join();
    ASSERT_FALSE(id.empty()) << "the desktop window was never shown";
    // Reads the window's EWMH type, state and workspace properties as the window manager set them.
    std::string props = output_of("xprop -id " + id + " _NET_WM_WINDOW_TYPE _NET_WM_STATE _NET_WM_DESKTOP");
    for (const char* hint : {"_NET_WM_WINDOW_TYPE_DESKTOP", "_NET_WM_STATE_BELOW", "_NET_WM_STATE_SKIP_TASKBAR",
                             "_NET_WM_STATE_SKIP_PAGER"}) {
        EXPECT_NE(props.find(hint), std::string::npos) << hint << " missing in: " << props;
    }
    // On every workspace: window managers say so either as a state or as the "all desktops" number.
    EXPECT_TRUE(props.find("_NET_WM_STATE_STICKY") != std::string::npos ||
                props.find("_NET_WM_DESKTOP(CARDINAL) = 4294967295") != std::string::npos)
        << props;
    // The window must cover the whole monitor as set by set_physical_size.
    std::string geometry = output_of("xwininfo -id " + id);
    EXPECT_NE(geometry.find("Width: " + std::to_string(screen.width) + "\n"), std::string::npos) << geometry;
    EXPECT_NE(geometry.find("Height: " + std::to_string(screen.height) + "\n"), std::string::npos) << geometry;
}

TEST_F(GtkSmoke, TheMinimumSizeHoldsForThePageAreaNotTheWholeWindow) {
    auto started = quorvane_gtk_demo::start(scenario("boot"));
    ASSERT_TRUE(started) << started.error().message;
    auto* backend = started->backend;
    fw::WindowSpec spec;
    spec.label = "sized";
    spec.title = "Quorvane minimum size test";
    spec.page = "/demo.html";
    spec.size = {1280, 800};
    spec.min_size = fw::Size{720, 480};
    spec.hidden_title = true;  // the main and carousel windows' header bar, which takes height of its own
    ASSERT_TRUE(started->app.create_window(spec));

    // Asked to shrink to nothing, the window stops at its minimum; the web view must still have it.
    GtkWidget* view = nullptr;
    bool asked = false;
    int steady = 0;
    GtkAllocation allocation{};
    // Each 20 ms poll finds the window by its title, takes its only child as the web view, asks
    // once for a 1 by 1 size, and then tracks the view's allocation.
    const bool shrunk = run_until(backend, [&] {
        GList* toplevels = gtk_window_list_toplevels();
        for (GList* item = toplevels; item != nullptr && view == nullptr; item = item->next) {
            auto* window = GTK_WINDOW(item->data);
            if (g_strcmp0(gtk_window_get_title(window), "Quorvane minimum size test") == 0)
                view = gtk_bin_get_child(GTK_BIN(window));
        }
        if (view == nullptr || !gtk_widget_get_mapped(view)) {
            g_list_free(toplevels);
            return false;
        }
        g_list_free(toplevels);
        if (!asked) {
            gtk_window_resize(GTK_WINDOW(gtk_widget_get_toplevel(view)), 1, 1);
            asked = true;
        }
        // Settled: the same allocation for half a second after it left the starting size.
        GtkAllocation now{};
        gtk_widget_get_allocation(view, &now);
        // steady counts consecutive polls with an unchanged allocation. 25 polls at 20 ms is the
        // half second in the comment above, and the width under 1000 shows the view has left its
        // starting 1280.
        steady = now.width == allocation.width && now.height == allocation.height ? steady + 1 : 0;
        allocation = now;
        return allocation.width < 1000 && steady >= 25;
    });
    ASSERT_TRUE(shrunk) << "the window never shrank; the page area is " << allocation.width << " x " << allocation.height;
    // The minimum of 720 by 480 must hold for the web view itself.
    EXPECT_EQ(allocation.width, 720);
    EXPECT_EQ(allocation.height, 480);
}

TEST_F(GtkSmoke, SystemAppearanceFollowsThePortalAndAnExplicitThemeWins) {
    quorvane_test::FakePortal portal(1);  // prefers dark
    // The name must be owned before the application starts, so its first read reaches this portal.
    ASSERT_TRUE(portal.ready());
    auto started = quorvane_gtk_demo::start(scenario("boot"));
    ASSERT_TRUE(started) << started.error().message;
    auto* backend = started->backend;
    EXPECT_EQ(backend->system_theme("demo"), fw::Theme::Dark);
    EXPECT_TRUE(prefers_dark());

    portal.change(2);  // prefers light: the change signal alone carries it
    // run_until lets the main loop dispatch the SettingChanged signal that carries the new value.
    EXPECT_TRUE(run_until(backend, [&] { return backend->system_theme("demo") == fw::Theme::Light; }));
    EXPECT_FALSE(prefers_dark());

    // An explicit theme overrides the system's. Setting nullopt returns to the system value, which
    // is light by now, and an unknown label is refused.
    ASSERT_TRUE(backend->set_theme("demo", fw::Theme::Dark));
    EXPECT_TRUE(prefers_dark());
    ASSERT_TRUE(backend->set_theme("demo", std::nullopt));
    EXPECT_FALSE(prefers_dark());
    EXPECT_FALSE(backend->set_theme("nowhere", fw::Theme::Dark));
}

TEST_F(GtkSmoke, TheMenusQuitIsAnExitRequestTheApplicationDecides) {
    auto started = quorvane_gtk_demo::start(scenario("boot"));
    ASSERT_TRUE(started) << started.error().message;
    auto* backend = started->backend;
    fw::MenuBar bar;
    bar.submenus.push_back(fw::Submenu{"app", "App", {{fw::MenuAction::Quit, "Quit"}}});
    ASSERT_TRUE(backend->menu_host().install(bar));
    // Ctrl+Q twice: the application refuses the first request and lets the second go ahead.
    for (int i = 0; i < 2; ++i) {
        // Queues two idle calls. Each performs Quit through the accelerator menu, as Ctrl+Q would,
        // once the application's loop runs.
        g_idle_add(
            [](gpointer menu) {
                static_cast<fw::gtk::AcceleratorMenu*>(menu)->perform(fw::MenuAction::Quit, nullptr);
                return G_SOURCE_REMOVE;
            },
            &static_cast<fw::gtk::AcceleratorMenu&>(backend->menu_host()));
    }
    std::vector<std::optional<int>> requests;
    // Returning true for the first exit request refuses it; the second returns false and lets the
    // loop end. Both requests carry code 0.
    const int code = started->app.run([&](const fw::AppHandle&, const fw::RunEvent& event) {
        if (event.kind != fw::RunEventKind::ExitRequested) return false;
        requests.push_back(event.code);
        return requests.size() == 1;
    });
    EXPECT_EQ(code, 0);
    EXPECT_EQ(requests, (std::vector<std::optional<int>>{0, 0})) << "the menu ended the loop unasked";
}

TEST_F(GtkSmoke, AnEndSignalWhileTheProgramStartsWithItsTrayIsAnExitRequestOnceTheLoopRuns) {
    auto started = quorvane_gtk_demo::start(scenario("boot"));
    ASSERT_TRUE(started) << started.error().message;
    auto& tray = static_cast<fw::gtk::IndicatorTray&>(started->backend->tray_host());
    fw::TraySpec spec;
    spec.id = "demo-tray";
    spec.for_light_panel = {2, std::vector<std::uint8_t>(16, 0)};
    spec.for_dark_panel = {2, std::vector<std::uint8_t>(16, 255)};
    ASSERT_TRUE(tray.create(spec));
    // The folder path is read now, because the tray may be gone after the run.
    const std::filesystem::path icons = tray.icon_folder();
    // Sent before the loop runs, as a session that ends right after a login start sends it: the
    // system's default action would end the process with the tray's icon files left behind.
    ASSERT_EQ(::raise(SIGTERM), 0);
    std::vector<std::optional<int>> requests;
    // The handler always returns false, so the first exit request ends the loop. Exactly one
    // request must come from the raised signal.
    const int code = started->app.run([&](const fw::AppHandle&, const fw::RunEvent& event) {
        if (event.kind == fw::RunEventKind::ExitRequested) requests.push_back(event.code);
        return false;
    });
    EXPECT_EQ(code, 0);
    EXPECT_EQ(requests, (std::vector<std::optional<int>>{0}));
    // The tray's icon folder must be removed by the orderly exit.
    EXPECT_FALSE(std::filesystem::exists(icons)) << icons;
}

TEST(GtkAppearance, PortalValuesAndThemeNames) {
    using fw::gtk::SystemAppearance;
    // Only 1 and 2 map to a theme; 0 and the out-of-range 3 give nullopt.
    EXPECT_EQ(SystemAppearance::from_color_scheme(0), std::nullopt);
    EXPECT_EQ(SystemAppearance::from_color_scheme(1), fw::Theme::Dark);
    EXPECT_EQ(SystemAppearance::from_color_scheme(2), fw::Theme::Light);
    EXPECT_EQ(SystemAppearance::from_color_scheme(3), std::nullopt);
    struct Case {
        const char* name;
        fw::Theme theme;
    } cases[] = {{"Adwaita-dark", fw::Theme::Dark}, {"Yaru-Dark", fw::Theme::Dark}, {"Adwaita", fw::Theme::Light},
                 {"darkish", fw::Theme::Light},     {"-dark", fw::Theme::Dark},     {"", fw::Theme::Light},
                 {nullptr, fw::Theme::Light}};
    // A name ending in -dark in either case gives Dark. darkish, the empty name and null give
    // Light.
    for (const auto& c : cases) EXPECT_EQ(SystemAppearance::from_theme_name(c.name), c.theme) << (c.name ? c.name : "null");
}

TEST(GtkPageScheme, OnlyThePagesOwnOriginCounts) {
    struct Case {
        const char* uri;
        bool ours;
    } cases[] = {
        {"quorvane://app/index.html", true},
        {"quorvane://app/demo.html#events", true},
        {"quorvane://app", true},
        {"quorvane://other/index.html", false},   // another host on our scheme
        {"quorvane://app:8080/index.html", false}, // a port makes another origin
        {"quorvane://user@app/index.html", false},
        {"http://app/index.html", false},
        {"http://127.0.0.1:9/", false},
        {"about:blank", false},
        {"", false},
        {nullptr, false},
    };
    // Only the quorvane scheme with host app and no port or user part is the page's origin. Null
    // and empty URIs are not.
    for (const auto& c : cases) EXPECT_EQ(fw::gtk::is_page_origin(c.uri), c.ours) << (c.uri ? c.uri : "null");
}

}  // namespace
