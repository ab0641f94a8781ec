// The GTK backend in a real window: the demo page runs one check per test and reports what it
// saw. Needs a display (label `display`; the test script provides a virtual one).

#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <thread>

#include <nlohmann/json.hpp>

#include "framework/gtk/demo/demo_app.hpp"
#include "support/temp_dir.hpp"

namespace {

namespace fw = quorvane_lib::framework;
using nlohmann::json;

class GtkSmoke : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // WebKit keeps caches and site data under the user's folders: give it throw-away ones.
        static quorvane_test::TempDir home;
        setenv("HOME", home.path().c_str(), 1);
        for (const char* name : {"XDG_CACHE_HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_STATE_HOME"}) {
            setenv(name, (home.path() / name).c_str(), 1);
        }
    }

    // Opens the demo window on `setup.scenario` and runs the main loop until the page reports
    // that check (or the time runs out); answers the report's value.
    json run(quorvane_gtk_demo::Setup setup, std::chrono::seconds limit = std::chrono::seconds(60)) {
        std::string wanted = setup.scenario;
        std::optional<json> value;
        fw::gtk::GtkBackend* backend = nullptr;
        setup.acceleration = fw::gtk::HardwareAcceleration::Never;
        setup.on_report = [&](const std::string& name, const std::string& text) {
            if (name != wanted || value) return;
            value = json::parse(text);
            backend->quit(0);
        };
        auto started = quorvane_gtk_demo::start(std::move(setup));
        if (!started) {
            ADD_FAILURE() << started.error().message;
            return nullptr;
        }
        backend = started->backend;
        std::mutex mutex;
        std::condition_variable ended;
        bool over = false;
        std::thread watchdog([&] {
            std::unique_lock lock(mutex);
            if (!ended.wait_for(lock, limit, [&] { return over; })) backend->quit(2);
        });
        int code = backend->run();
        {
            std::lock_guard lock(mutex);
            over = true;
        }
        ended.notify_all();
        watchdog.join();
        EXPECT_EQ(code, 0) << "the page did not report `" << wanted << "` in time";
        return value.value_or(nullptr);
    }

    static quorvane_gtk_demo::Setup scenario(std::string name) {
        quorvane_gtk_demo::Setup setup;
        setup.scenario = std::move(name);
        setup.asset_base = "http://127.0.0.1:9/no-assets";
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

TEST_F(GtkSmoke, InvokeGetsItsReplyAndTheCallingWindowIsKnownNatively) {
    json seen = run(scenario("invoke"));
    EXPECT_EQ(seen["reply"], (json{{"echo", "hello"}, {"window", "demo"}}));
    EXPECT_EQ(seen["refused"], "Command no_such_command not found");
}

TEST_F(GtkSmoke, ForgedLabelIsJudgedByTheRealWindow) {
    json seen = run(scenario("forged"));
    EXPECT_EQ(seen["ok"], false);
    EXPECT_EQ(seen["json"], json("Command demo_secret not allowed by ACL").dump());
}

TEST_F(GtkSmoke, EventsArriveInEmissionOrder) {
    json seen = run(scenario("events"));
    ASSERT_TRUE(seen.is_array());
    ASSERT_EQ(seen.size(), 200u);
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
    EXPECT_GE(seen["noticesIn"].get<int>(), 1);
    EXPECT_GE(seen["noticesOut"].get<int>(), 1);
}

}  // namespace
