/*
 * Tests start_program and run_loop end to end on the headless backend. A first start brings the
 * program up and holds a single-instance name; later starts on the same data folder hand their
 * arguments over and end with 0 without opening a display. run_loop keeps running after windows
 * close, and on exit ends with the given code, stops running jobs and drops keep-awake. The tests
 * also cover start failures reported on standard error and in the log, how instance_name and
 * asset_scope_of follow the environment, and data folders on file systems without sockets. Start
 * records the backend each start makes, so a test can tell a start that came up (backend set) from
 * a handover (backend stays null).
 */
#include "app/run.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <future>
#include <thread>

#include "app/run_events.hpp"
#include "db/db.hpp"
#include "framework/headless/backend.hpp"
#include "framework/single_instance.hpp"
#include "i18n/locale.hpp"
#include "i18n/messages.hpp"
#include "jobs/registry.hpp"
#include "maintenance/commands.hpp"
#include "maintenance/duplicates.hpp"
#include "platform/keep_awake.hpp"
#include "support/counting_inhibitor.hpp"
#include "support/exfat_mount.hpp"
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
    // Set only when a start makes a backend; tests reset it to null before a later start to see
    // whether that start opened a display.
    HeadlessBackend* backend = nullptr;
    std::string instance;

    // fixture is declared before instance, so it already exists when instance_name reads its
    // environment.
    explicit Start() : instance(instance_name(fixture.environment())) {
        fixture.steps.keep_awake = inhibitor.taker();
    }
    // Copies fixture.steps at the time of the call, so any change to the steps must be made before
    // options() or launch() is called.
    ProgramOptions options(std::vector<std::string> args = {"quorvane"}) {
        ProgramOptions o;
        o.args = std::move(args);
        o.steps = fixture.steps;
        o.instance = instance;
        // Captures this, so the Start must outlive every start made with these options.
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
    // start_program returns either the running program or an exit code; an exit code here means
    // the first start did not come up.
    std::optional<Launched> launch() {
        auto started = start_program(options());
        if (!std::holds_alternative<StartedProgram>(started)) return std::nullopt;
        return Launched{std::get<StartedProgram>(started).app, backend};
    }
};

// Polls up to 300 times, 10 ms apart (about three seconds), then checks once more.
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

    // Closing main first makes the window that the handover reopens observable.
    backend->user_close("main");
    start.backend = nullptr;
    auto second = start_program(start.options());
    ASSERT_TRUE(std::holds_alternative<int>(second));
    EXPECT_EQ(std::get<int>(second), 0);
    EXPECT_EQ(start.backend, nullptr) << "a second start opens no display";
    // The running program reopens its main window when it hears of the second start.
    EXPECT_TRUE(eventually([&] { return app.window("main").has_value(); }));

    // A login-item start while the program runs changes nothing.
    backend->user_close("main");
    // An --autostart start is still handed over and ends with 0, but after 200 ms the main window
    // is still closed.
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
    // run_loop blocks until the program quits, so it runs on its own thread and reports its code
    // through the promise.
    std::thread loop([&] { ended.set_value(run_loop(app)); });
    backend->user_close("main");
    // Waiting 200 ms without a result shows the loop is still running after its last window
    // closed.
    EXPECT_EQ(exit_code.wait_for(std::chrono::milliseconds(200)), std::future_status::timeout)
        << "the last window closing does not quit";
    EXPECT_FALSE(backend->quit_code());

    keep_awake.set(true);
    // keep_awake is taken asynchronously, so the test polls before checking that exactly one
    // inhibition is held.
    ASSERT_TRUE(eventually([&] { return keep_awake.held(); }));
    ASSERT_EQ(start.inhibitor.held(), 1);
    app.exit(3);
    ASSERT_EQ(exit_code.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_EQ(exit_code.get(), 3);
    loop.join();
    // After the loop returns with 3, both the keep-awake state and the inhibitor count are back to
    // none.
    EXPECT_FALSE(keep_awake.held());
    EXPECT_EQ(start.inhibitor.held(), 0) << "no inhibition outlives the loop";
}

TEST(RunLoop, AStartWhileTheProgramEndsComesUpItselfOnceTheProgramHasEnded) {
    Start start;
    auto launched = start.launch();
    ASSERT_TRUE(launched);
    auto app = launched->app;
    // A job in the middle of an item (a large file's move) finishes the item before it stops, so
    // the exit waits for it; then the process still closes its catalogue and windows. Together
    // longer than a start's exchange with a running program takes.
    constexpr auto item = std::chrono::milliseconds(2500);
    // Time added after run_loop returns, so the name is held for about a second after the loop has
    // ended.
    constexpr auto clean_up = std::chrono::milliseconds(1000);
    // The job sleeps for 2.5 s in one item, which delays the exit that stops it.
    ASSERT_TRUE(app.state<jobs::Jobs>().start(app, jobs::JobKind::FindDuplicates,
                                              [item](jobs::JobContext&) -> Result<jobs::JobOutcome> {
                                                  std::this_thread::sleep_for(item);
                                                  return jobs::JobOutcome(jobs::FindDuplicatesOutcome{});
                                              }));
    std::promise<int> ended;
    auto exit_code = ended.get_future();
    std::thread first([&] {
        ended.set_value(run_loop(app));
        std::this_thread::sleep_for(clean_up);
        // What the end of the process does to the name.
        app.state<InstanceLock>().instance->release();
    });
    // The loop's thread only installs the run-event handler and waits; a request before that
    // would end the loop unasked.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    app.exit(0);  // the tray's quit

    start.backend = nullptr;
    // This start runs while the first program is still quitting and still holds the name.
    auto second = start_program(start.options({"quorvane", "--second"}));
    // Checked straight after the second start returns: the first loop must already have ended, so
    // the start waited rather than coming up beside it.
    const bool first_was_over = exit_code.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
    first.join();
    ASSERT_TRUE(std::holds_alternative<StartedProgram>(second))
        << (std::holds_alternative<int>(second) && std::get<int>(second) == 0
                ? "the start was handed to the program that was ending, and lost"
                : "the start gave up before the ending program was gone");
    EXPECT_TRUE(first_was_over) << "the start came up beside the program that still ran";
    EXPECT_EQ(exit_code.get(), 0);
    ASSERT_NE(start.backend, nullptr);
    auto next = std::get<StartedProgram>(second).app;
    EXPECT_EQ(next.window_labels(), std::vector<std::string>{"main"});
    // It is the one program now: a later start reaches it.
    start.backend->user_close("main");
    EXPECT_EQ(std::get<int>(start_program(start.options())), 0);
    EXPECT_TRUE(eventually([&] { return next.window("main").has_value(); }));
    next.state<InstanceLock>().instance->release();
}

// A quit during a duplicate search once waited for the whole size group under way, past the time a
// quit gives the running job.
TEST(RunLoop, AQuitStopsADuplicateSearchInTheMiddleOfItsSizeGroup) {
    Start start;
    auto launched = start.launch();
    ASSERT_TRUE(launched);
    auto app = launched->app;
    // Hundreds of files of the largest size searched, alike: long to read, yet sparse, so they take
    // no room on the disk.
    quorvane_test::TempDir folder;
    // Every file is made the largest size the search covers, so all 300 fall into one size group.
    constexpr auto size = maintenance::duplicates::kMaxSize;
    auto catalogued = app.state<db::Db>().write([&](db::Connection& c) -> Result<void> {
        // Folder id 1 is referenced by every media row below.
        auto done = c.exec("INSERT INTO folders (id, path, added_at) VALUES (1, '" + folder.path().string() + "', 0)");
        // The loop stops at the first failed insert, and that failure becomes the result.
        for (int i = 0; done && i < 300; ++i) {
            const auto path = folder / (std::to_string(i) + ".mp4");
            std::ofstream(path).close();
            // Growing an empty file leaves it sparse and all zeros, so the files have identical
            // contents and take no disk space.
            std::filesystem::resize_file(path, size);
            done = c.exec("INSERT INTO media (folder_id, path, kind, width, height, size, modified_at) VALUES (1, '" +
                          path.string() + "', 'video', 0, 0, " + std::to_string(size) + ", 0)");
        }
        return done;
    });
    ASSERT_TRUE(catalogued) << catalogued.error().message();
    auto& jobs = app.state<jobs::Jobs>();
    ASSERT_TRUE(maintenance::commands::find_duplicates(app));
    // Waiting until some files are processed puts the quit inside the size group rather than
    // before it.
    ASSERT_TRUE(eventually([&] {
        const auto status = jobs.snapshot();
        return status.running && status.running->processed > 0;
    })) << "the search did not reach the size group";

    quorvane_test::log_capture().clear();
    std::thread loop([&] { run_loop(app); });
    // The loop's thread only installs the run-event handler and waits; a request before that
    // would end the loop unasked.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    app.exit(0);
    loop.join();
    // This log line would mean the quit waited out its full limit for the job.
    for (const auto& line : quorvane_test::log_capture().lines("quorvane_lib::app")) {
        EXPECT_NE(line.message, "退出时任务未能及时停止") << "the quit waited out its limit for the search";
    }
    const auto last = jobs.last();
    ASSERT_TRUE(last && std::holds_alternative<jobs::FindDuplicatesOutcome>(*last)) << "the search did not end";
    // The job ended with a cancelled outcome instead of finishing the whole group.
    EXPECT_TRUE(std::get<jobs::FindDuplicatesOutcome>(*last).cancelled);
    app.state<InstanceLock>().instance->release();
}

TEST(StartProgram, FailuresEndTheStartWithTheirStatusAndLines) {
    {
        Start start;
        auto o = start.options();
        // A throwing context check ends the start with 101 and puts the exception text on standard
        // error, before any backend is made.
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
            // A user_version beyond what the program knows makes the start fail; the inner scope
            // closes this connection before the start opens the same file.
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
    if (!quorvane_test::can_be_another_user()) GTEST_SKIP() << "another user's holder needs root to start it";
    Start start;
    // The instance name is the socket path; its parent folder is made private so only the holder's
    // user owns the name.
    const std::filesystem::path socket(start.instance);
    std::filesystem::create_directories(socket.parent_path());
    std::filesystem::permissions(socket.parent_path(), std::filesystem::perms::owner_all);
    // The holder keeps the name as another user, so the start can neither hand over nor take it.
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
    // Waits up to 500 for a connection; the holder must not have received the start's arguments.
    const auto received = holder.next_connection(500);
    EXPECT_TRUE(!received || *received == 0) << "the other user got the start's arguments";
}

// The fixture's folders, as a start whose session gives `runtime` as its runtime folder and
// `data_home` as XDG_DATA_HOME sees them.
paths::Environment environment_of(const quorvane_test::TempDir& home, std::optional<std::string> runtime,
                                  std::filesystem::path data_home) {
    // Captures home by reference, so the TempDir must outlive the returned environment; every
    // unlisted variable reads as unset.
    return {[&home, runtime, data_home](const char* name) -> std::optional<std::string> {
                const std::string key(name);
                if (key == "HOME") return home.path().string();
                if (key == "XDG_DATA_HOME") return data_home.string();
                if (key == "XDG_STATE_HOME") return (home / "state").string();
                // A nullopt runtime value reads as XDG_RUNTIME_DIR being unset.
                if (key == "XDG_RUNTIME_DIR") return runtime;
                return std::nullopt;
            },
            [] { return std::optional<std::string>(); }};
}

// Runtime folders a session may give: private ones, none, one others may read, a missing one.
struct RuntimeFolders {
    // The members are initialised before this body runs, so the paths under probe are already set
    // here.
    explicit RuntimeFolders(const quorvane_test::TempDir& home) {
        for (const auto& folder : {private_one, other_private, shared}) std::filesystem::create_directories(folder);
        std::filesystem::permissions(private_one, std::filesystem::perms::owner_all);
        std::filesystem::permissions(other_private, std::filesystem::perms::owner_all);
        // The shared folder gets every permission bit, so other users may read and enter it.
        std::filesystem::permissions(shared, std::filesystem::perms::all);
        // Makes a link elsewhere that reaches the same data folder as home/share.
        std::filesystem::create_directory_symlink(home / "share", linked_data_home);
    }
    const quorvane_test::TempDir probe;
    const std::filesystem::path private_one = probe / "run/a";
    const std::filesystem::path other_private = probe / "run/b";
    const std::filesystem::path shared = probe / "run/shared";
    const std::filesystem::path linked_data_home = probe / "linked-share";
};

TEST(InstanceName, IsOnePlaceInTheDataFolderWhateverTheRuntimeFolder) {
    quorvane_test::TempDir home;
    std::filesystem::create_directories(home / "share");
    RuntimeFolders runtime(home);
    // The socket sits inside the data folder, so every case, whatever its runtime folder, must
    // give this one path.
    const std::filesystem::path expected = home / "share/com.quorvane/.instance/quorvane.socket";
    struct Case {
        const char* name;
        std::optional<std::string> runtime_dir;
    } cases[] = {
        {"private runtime folder", runtime.private_one.string()},
        {"another private runtime folder", runtime.other_private.string()},
        {"no runtime folder", std::nullopt},
        {"relative runtime folder", "run/user"},
        {"runtime folder others may enter", runtime.shared.string()},
        {"runtime folder missing", (home / "absent").string()},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(std::filesystem::path(instance_name(environment_of(home, c.runtime_dir, home / "share"))), expected)
            << c.name;
    }
}

// What other programs keep in the user's data home is denied where XDG_DATA_HOME puts it, here on
// a drive of its own, while the data folder in it is served. The deny list is judged alone (without
// the filter by name), as it must hold for a secret saved under a picture's name.
TEST(AssetScopeOf, DeniesTheStoresOfTheDataHomeWhereverXdgDataHomePutsIt) {
    quorvane_test::TempDir home;
    quorvane_test::TempDir drive;
    const std::filesystem::path data_home = drive / "share";
    auto patterns = asset_scope_of(environment_of(home, std::nullopt, data_home));
    // Removing the name filter means only the deny list can refuse a path.
    patterns.served_name = nullptr;
    framework::AssetScope scope(std::move(patterns));
    // The data folder is served before any directory is allowed.
    EXPECT_TRUE(scope.is_allowed(drive.write("share/com.quorvane/a.jpg", "picture")));
    // Allowing the whole drive leaves the deny list as the only reason to refuse.
    scope.allow_directory(drive.path());
    for (const char* store : {"keyrings/login.keyring", "epiphany/cookies.sqlite", "kwalletd/kdewallet.kwl",
                              "TelegramDesktop/tdata/key_datas", "fish/fish_history"}) {
        EXPECT_FALSE(scope.is_allowed(drive.write("share/" + std::string(store), "secret"))) << store;
    }
    EXPECT_TRUE(scope.is_allowed(drive.write("share/other/a.jpg", "picture")));
}

TEST(StartProgram, ASecondStartOnTheSameDataFolderHandsOverWhateverItsEnvironment) {
    Start start;
    const auto& home = start.fixture.home;
    RuntimeFolders runtime(home);
    // The first program takes its name through a private runtime folder.
    start.instance = instance_name(environment_of(home, runtime.private_one.string(), home / "share"));
    auto launched = start.launch();
    ASSERT_TRUE(launched);
    struct Case {
        const char* name;
        std::optional<std::string> runtime_dir;
        std::filesystem::path data_home;
    } cases[] = {
        {"no runtime folder", std::nullopt, home / "share"},
        {"another private runtime folder", runtime.other_private.string(), home / "share"},
        {"a runtime folder others may read", runtime.shared.string(), home / "share"},
        {"the data folder reached through a link", runtime.private_one.string(), runtime.linked_data_home},
    };
    for (const auto& c : cases) {
        launched->backend->user_close("main");
        ASSERT_FALSE(launched->app.window("main").has_value()) << c.name;
        start.backend = nullptr;
        auto o = start.options();
        // Each case computes its own name; the handover works only if it equals the first
        // program's name.
        o.instance = instance_name(environment_of(home, c.runtime_dir, c.data_home));
        auto second = start_program(std::move(o));
        // An exit code shows the start was handed over instead of coming up beside the running
        // program.
        ASSERT_TRUE(std::holds_alternative<int>(second)) << c.name << ": a second program came up on the same catalogue";
        EXPECT_EQ(std::get<int>(second), 0) << c.name;
        EXPECT_EQ(start.backend, nullptr) << c.name << ": a second start opens no display";
        EXPECT_TRUE(eventually([&] { return launched->app.window("main").has_value(); }))
            << c.name << ": the running program did not hear of the start";
    }
}

TEST(StartProgram, AnInstanceFolderThatCannotBeUsedIsReportedInTheLogFileAsWellAsOnStandardError) {
    namespace fs = std::filesystem;
    struct Case {
        const char* name;
        std::function<void(const fs::path& folder)> make;
        const char* says;
        bool needs_root = false;
    } cases[] = {
        {"a link to a private folder",
         [](const fs::path& folder) {
             // The instance folder becomes a link to a private folder beside it.
             fs::create_directory(folder.string() + "-real");
             fs::permissions(folder.string() + "-real", fs::perms::owner_all);
             fs::create_directory_symlink(folder.string() + "-real", folder);
         },
         "is a link or a file, not a folder; the single-instance socket and its lock are never reached through a "
         "link: remove it"},
        {"another user's folder (made by a start under sudo)",
         [](const fs::path& folder) {
             fs::create_directory(folder);
             // Changing the owner needs root, which is why this case is marked needs_root.
             if (::chown(folder.c_str(), quorvane_test::kNobody, 0) != 0) ADD_FAILURE() << "chown";
         },
         "belongs to another user (uid 65534), not to this one (uid 0): remove it, or give it back to this user", true},
    };
    for (const auto& c : cases) {
        if (c.needs_root && !quorvane_test::can_be_another_user()) continue;  // only root can be another user
        Start start;
        // The instance folder is the socket path's parent.
        const fs::path folder = fs::path(start.instance).parent_path();
        fs::create_directories(folder.parent_path());
        c.make(folder);
        std::optional<fs::path> log_opened;
        auto o = start.options();
        // Records where logging was opened instead of opening a log file.
        o.steps.init_logging = [&log_opened](const fs::path& dir) -> Result<void> {
            log_opened = dir;
            return {};
        };
        quorvane_test::log_capture().clear();
        testing::internal::CaptureStderr();
        auto result = start_program(std::move(o));
        const auto err = testing::internal::GetCapturedStderr();
        ASSERT_TRUE(std::holds_alternative<int>(result)) << c.name;
        EXPECT_NE(std::get<int>(result), 0) << c.name;
        EXPECT_EQ(start.backend, nullptr) << c.name;
        EXPECT_EQ(err.rfind("应用启动失败：" + folder.string() + " " + c.says, 0), 0u) << err;
        // Logging opens under the state home even though the start fails, so the failure line
        // reaches the log file.
        EXPECT_EQ(log_opened, start.fixture.home / "state/com.quorvane/logs") << "the log file was not opened for the line";
        const auto lines = quorvane_test::log_capture().lines("quorvane_lib::app");
        ASSERT_FALSE(lines.empty()) << c.name;
        EXPECT_EQ(lines.back().level, logging::Level::Error) << c.name;
        // The last log line is exactly the text written to standard error, without its newline.
        EXPECT_EQ(lines.back().message + "\n", err) << c.name;
    }
}

TEST(StartProgram, ADataFolderOnAFileSystemWithoutSocketsRunsOnceAndTakesLaterStarts) {
    // exFAT keeps locks but holds no socket (bind fails with EIO) and no modes (every folder shows
    // 0777, chmod changes nothing), as FAT, some network and FUSE file systems do.
    quorvane_test::ExfatMount mount;
    if (!mount.ready()) GTEST_SKIP() << mount.why_not();
    Start start;
    const auto environment = environment_of(start.fixture.home, std::nullopt, mount.path() / "share");
    // This must be set before launch() copies the steps, so the catalogue is created on the mount.
    start.fixture.steps.resolve_app_dirs = [environment] { return paths::resolve_app_dirs(environment); };
    // The socket then goes to the user's real places, named after the instance: a name of its own
    // keeps them apart from a real program's on such a drive, and the test removes them.
    start.instance = std::filesystem::path(instance_name(environment))
                         .replace_filename(mount.path().parent_path().filename().string() + ".socket")
                         .string();
    // The destructor removes the fallback folders even when an assertion ends the test early.
    struct RemovePlaces {
        std::string instance;
        ~RemovePlaces() {
            std::error_code ignored;
            for (const auto& folder : framework::fallback_folders(instance))
                std::filesystem::remove_all(folder, ignored);
        }
    } remove_places{start.instance};
    testing::internal::CaptureStderr();
    auto launched = start.launch();
    const auto err = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(launched) << err;
    // The catalogue itself lives on the exFAT drive.
    EXPECT_TRUE(std::filesystem::exists(mount.path() / "share/com.quorvane/library.sqlite3"));

    // A later start on the same data folder reaches it, with its arguments.
    launched->backend->user_close("main");
    start.backend = nullptr;
    EXPECT_EQ(std::get<int>(start_program(start.options())), 0);
    EXPECT_EQ(start.backend, nullptr) << "a second program came up on the same catalogue";
    EXPECT_TRUE(eventually([&] { return launched->app.window("main").has_value(); }))
        << "the running program did not hear of the start";

    // A start on another data folder is a program of its own.
    Start other;
    auto elsewhere = other.launch();
    ASSERT_TRUE(elsewhere) << "the start was handed to the program of another data folder";
    // Both names are released so later tests can take their own.
    elsewhere->app.state<InstanceLock>().instance->release();
    launched->app.state<InstanceLock>().instance->release();
}

}  // namespace
}  // namespace quorvane_lib::app
