#include "app/run.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "db/db.hpp"
#include "framework/headless/backend.hpp"
#include "i18n/locale.hpp"
#include "i18n/messages.hpp"
#include "platform/keep_awake.hpp"
#include "support/counting_inhibitor.hpp"
#include "support/started_program.hpp"

namespace quorvane_lib::app {
namespace {

using framework::headless::HeadlessBackend;

// The program's start-up as the program runs it, on the headless backend, with a private
// single-instance name and the folders of `fixture`.
struct Start {
    quorvane_test::CountingInhibitor inhibitor;
    quorvane_test::StartedProgram fixture;
    HeadlessBackend* backend = nullptr;
    std::string instance;

    explicit Start(const char* name) : instance("quorvane-test-" + std::to_string(::getpid()) + "-" + name) {
        fixture.steps.keep_awake = inhibitor.taker();
    }
    ProgramOptions options(std::vector<std::string> args = {"quorvane"}) {
        ProgramOptions o;
        o.args = std::move(args);
        o.steps = fixture.steps;
        o.instance = instance;
        o.make_backend = [this]() -> std::unique_ptr<framework::Backend> {
            auto made = std::make_unique<HeadlessBackend>();
            backend = made.get();
            return made;
        };
        return o;
    }
    // A first start that brings the program up; none when it did not come up.
    std::optional<framework::AppHandle> launch() {
        auto started = start_program(options());
        if (!std::holds_alternative<StartedProgram>(started)) return std::nullopt;
        return std::get<StartedProgram>(started).app;
    }
};

bool eventually(const std::function<bool()>& condition) {
    for (int i = 0; i < 300; ++i) {
        if (condition()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return condition();
}

TEST(StartProgram, ASecondStartHandsOverShowsTheMainWindowAndEndsWithZero) {
    Start start("second");
    auto launched = start.launch();
    ASSERT_TRUE(launched);
    auto app = *launched;
    HeadlessBackend* backend = start.backend;
    EXPECT_EQ(app.window_labels(), std::vector<std::string>{"main"});

    backend->user_close("main");
    start.backend = nullptr;
    auto second = start_program(start.options());
    ASSERT_TRUE(std::holds_alternative<int>(second));
    EXPECT_EQ(std::get<int>(second), 0);
    EXPECT_EQ(start.backend, nullptr) << "a second start opens no display";
    EXPECT_TRUE(eventually([&] { return app.window("main").has_value(); }));

    // A login-item start while the program runs changes nothing.
    backend->user_close("main");
    EXPECT_EQ(std::get<int>(start_program(start.options({"quorvane", "--autostart"}))), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_FALSE(app.window("main").has_value());
}

TEST(RunLoop, ClosingTheLastWindowKeepsRunningAndAQuitEndsWithItsCodeAndEndsKeepAwake) {
    Start start("loop");
    auto launched = start.launch();
    ASSERT_TRUE(launched);
    auto app = *launched;
    HeadlessBackend* backend = start.backend;
    auto& keep_awake = app.state<platform::keep_awake::KeepAwake>();

    std::promise<int> ended;
    auto exit_code = ended.get_future();
    std::thread loop([&] { ended.set_value(run_loop(app)); });
    backend->user_close("main");
    EXPECT_EQ(exit_code.wait_for(std::chrono::milliseconds(200)), std::future_status::timeout)
        << "the last window closing does not quit";
    EXPECT_FALSE(backend->quit_code());

    keep_awake.set(true);
    ASSERT_EQ(start.inhibitor.held(), 1);
    app.exit(3);
    ASSERT_EQ(exit_code.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_EQ(exit_code.get(), 3);
    loop.join();
    EXPECT_FALSE(keep_awake.held());
    EXPECT_EQ(start.inhibitor.held(), 0) << "no inhibition outlives the loop";
}

TEST(StartProgram, FailuresEndTheStartWithTheirStatusAndLines) {
    {
        Start start("context");
        auto o = start.options();
        o.context_check = [] { throw std::runtime_error("broken context"); };
        testing::internal::CaptureStderr();
        auto result = start_program(std::move(o));
        const auto err = testing::internal::GetCapturedStderr();
        ASSERT_TRUE(std::holds_alternative<int>(result));
        EXPECT_EQ(std::get<int>(result), 101);
        EXPECT_NE(err.find("broken context"), std::string::npos) << err;
        EXPECT_EQ(start.backend, nullptr);
    }
    {
        Start start("newer-db");
        {
            auto dirs = paths::resolve_app_dirs(start.fixture.environment());
            ASSERT_TRUE(dirs);
            auto db = db::Db::open(dirs->data_dir() / "library.sqlite3");
            ASSERT_TRUE(db);
            ASSERT_TRUE(db->write([](db::Connection& w) { return w.exec("PRAGMA user_version = 9999"); }));
        }
        testing::internal::CaptureStderr();
        auto result = start_program(start.options());
        const auto err = testing::internal::GetCapturedStderr();
        ASSERT_TRUE(std::holds_alternative<int>(result));
        EXPECT_NE(std::get<int>(result), 0) << "a failed start is not reported as success";
        EXPECT_EQ(err.rfind("应用启动失败：", 0), 0u) << err;
        EXPECT_NE(err.find(i18n::current().database_too_new()), std::string::npos) << err;
    }
}

}  // namespace
}  // namespace quorvane_lib::app
