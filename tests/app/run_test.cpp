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
#include "support/foreign_holder.hpp"
#include "support/started_program.hpp"
#include "support/temp_dir.hpp"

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

    explicit Start() : instance(instance_name(fixture.environment())) {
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
    // A first start that brings the program up, with the backend it made; none when it did not
    // come up.
    struct Launched {
        framework::AppHandle app;
        HeadlessBackend* backend;
    };
    std::optional<Launched> launch() {
        auto started = start_program(options());
        if (!std::holds_alternative<StartedProgram>(started)) return std::nullopt;
        return Launched{std::get<StartedProgram>(started).app, backend};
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
    Start start;
    auto launched = start.launch();
    ASSERT_TRUE(launched);
    auto app = launched->app;
    HeadlessBackend* backend = launched->backend;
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
    Start start;
    auto launched = start.launch();
    ASSERT_TRUE(launched);
    auto app = launched->app;
    HeadlessBackend* backend = launched->backend;
    auto& keep_awake = app.state<platform::keep_awake::KeepAwake>();

    std::promise<int> ended;
    auto exit_code = ended.get_future();
    std::thread loop([&] { ended.set_value(run_loop(app)); });
    backend->user_close("main");
    EXPECT_EQ(exit_code.wait_for(std::chrono::milliseconds(200)), std::future_status::timeout)
        << "the last window closing does not quit";
    EXPECT_FALSE(backend->quit_code());

    keep_awake.set(true);
    ASSERT_TRUE(eventually([&] { return keep_awake.held(); }));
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
        Start start;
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
        Start start;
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

TEST(StartProgram, ANameHeldByAnotherUserFailsTheStartWithALine) {
    if (!quorvane_test::ForeignHolder::possible()) GTEST_SKIP() << "another user's holder needs root to start it";
    Start start;
    const std::filesystem::path socket(start.instance);
    std::filesystem::create_directories(socket.parent_path());
    std::filesystem::permissions(socket.parent_path(), std::filesystem::perms::owner_all);
    quorvane_test::ForeignHolder holder(start.instance);
    ASSERT_TRUE(holder.running());

    testing::internal::CaptureStderr();
    auto result = start_program(start.options({"quorvane", "--private-argument"}));
    const auto err = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(std::holds_alternative<int>(result)) << "the start must not come up either";
    EXPECT_NE(std::get<int>(result), 0) << "never a silent success";
    EXPECT_EQ(err.rfind("应用启动失败：another user (uid 65534) holds the single-instance socket " + start.instance, 0), 0u)
        << err;
    EXPECT_EQ(start.backend, nullptr);
    const auto received = holder.next_connection(500);
    EXPECT_TRUE(!received || *received == 0) << "the other user got the start's arguments";
}

TEST(InstanceName, LivesInThePrivateRuntimeFolderElseBesideTheLogs) {
    quorvane_test::TempDir home;
    const auto runtime = home / "runtime";
    std::filesystem::create_directory(runtime);
    const auto shared = home / "shared";
    std::filesystem::create_directory(shared);
    std::filesystem::permissions(shared, std::filesystem::perms::all);
    std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
    const auto in_state = home / "state/com.quorvane/instance";
    struct Case {
        const char* name;
        std::optional<std::string> runtime_dir;
        std::filesystem::path folder;
    } cases[] = {
        {"private runtime folder", runtime.string(), runtime},
        {"no runtime folder", std::nullopt, in_state},
        {"relative runtime folder", "run/user", in_state},
        {"runtime folder others may enter", shared.string(), in_state},
        {"runtime folder missing", (home / "absent").string(), in_state},
    };
    for (const auto& c : cases) {
        paths::Environment environment{[&](const char* name) -> std::optional<std::string> {
                                           const std::string key(name);
                                           if (key == "HOME") return home.path().string();
                                           if (key == "XDG_STATE_HOME") return (home / "state").string();
                                           if (key == "XDG_RUNTIME_DIR") return c.runtime_dir;
                                           return std::nullopt;
                                       },
                                       [] { return std::optional<std::string>(); }};
        const std::filesystem::path name(instance_name(environment));
        EXPECT_EQ(name.parent_path(), c.folder) << c.name;
        EXPECT_EQ(name.filename().string().rfind("quorvane-", 0), 0u) << c.name;
    }
}

}  // namespace
}  // namespace quorvane_lib::app
