/*
 * Tests the program's start-up sequence by replacing each hook in StartedProgram::steps with a
 * recording wrapper before start is called. Traced appends each step's name to trace and returns
 * an injected Platform error when that name equals failing. Some wrappers then call the program's
 * own hook, and the rest only record. Each test seeds the catalogue file (a watched folder, the
 * desktop-on-startup setting or a newer schema version) through the same directories the program
 * will resolve. It then starts the program with given arguments and compares the trace, the open
 * windows, the registered state and the logged lines with expected values.
 */
#include "app/setup.hpp"

#include <gtest/gtest.h>

#include "paths/paths.hpp"
#include "db/db.hpp"
#include "i18n/locale.hpp"
#include "i18n/messages.hpp"
#include "jobs/registry.hpp"
#include "library/folders.hpp"
#include "platform/keep_awake.hpp"
#include "settings/commands.hpp"
#include "settings/store.hpp"
#include "support/started_program.hpp"
#include "window/main_window.hpp"

namespace {

using namespace quorvane_lib;
using quorvane_test::StartedProgram;

// Records every step setup takes, in order, and can make any one of them fail.
struct Traced {
    // Owns the hooks and the environment; the constructor rewrites program.steps, so every wrapper
    // is in place before any test calls start.
    StartedProgram program;
    std::vector<std::string> trace;
    std::string failing;  // the step that fails, or empty

    // The step is recorded before the check, so a failing step is still the last trace entry; the
    // failure test relies on this through trace.back().
    Result<void> maybe_fail(const std::string& step) {
        trace.push_back(step);
        // The "injected: " prefix is exactly what the failure test compares the outcome message
        // against.
        if (step == failing) return fail(AppErrorCode::Platform, "injected: " + step);
        return {};
    }

    explicit Traced(std::string fail_at = "") : failing(std::move(fail_at)) {
        auto& s = program.steps;
        // Copied before any hook is replaced, so the wrappers below call the real hooks and not
        // themselves; each lambda captures its own copy by value.
        auto real = s;  // the program's own, called through
        // Steps whose real results later steps or assertions need (dirs, db, grants, desktop, main
        // window, language) forward to real; logging, menu, civitai, tray and scan only record and
        // never run the program's code.
        s.resolve_app_dirs = [this, real]() -> Result<paths::AppDirs> {
            // fail(f.error()) rewraps the injected error as a Result<paths::AppDirs>.
            if (auto f = maybe_fail("dirs"); !f) return fail(f.error());
            return real.resolve_app_dirs();
        };
        s.init_logging = [this](const std::filesystem::path&) { return maybe_fail("logging"); };
        s.open_db = [this, real](const std::filesystem::path& file) -> Result<db::Db> {
            if (auto f = maybe_fail("db"); !f) return fail(f.error());
            return real.open_db(file);
        };
        // This hook returns nothing, so the language step can only be recorded and never made to
        // fail.
        s.init_language = [this, real](const framework::AppHandle& app, settings::LanguagePreference p) {
            trace.push_back("language");
            real.init_language(app, p);
        };
        s.build_app_menu = [this](const framework::AppHandle&) { return maybe_fail("menu"); };
        s.allow_stored_folders = [this, real](const framework::AppHandle& app, db::Db& db) -> Result<void> {
            // For the Result<void> steps the failed result is passed back unchanged.
            if (auto f = maybe_fail("grants"); !f) return f;
            return real.allow_stored_folders(app, db);
        };
        // An out-of-order setup shows up as the name "pending-update-too-early" and so as a trace
        // mismatch, not as a crash.
        s.register_pending_update = [this](const framework::AppHandle& app) {
            // Everything of the fixed list before PendingUpdate is registered by now.
            trace.push_back(app.try_state<window::main_window::PendingSection>()
                                ? "pending-update"
                                : "pending-update-too-early");
        };
        s.create_civitai_client = [this](const framework::AppHandle&) { return maybe_fail("civitai"); };
        s.create_tray = [this](const framework::AppHandle&) { return maybe_fail("tray"); };
        s.open_desktop_background = [this, real](const framework::AppHandle& app) -> Result<void> {
            if (auto f = maybe_fail("desktop"); !f) return f;
            return real.open_desktop_background(app);
        };
        s.show_main_window = [this, real](const framework::AppHandle& app) -> Result<void> {
            if (auto f = maybe_fail("main-window"); !f) return f;
            return real.show_main_window(app);
        };
        // The login-item step, like language and pending-update, cannot be made to fail.
        s.sync_login_item = [this](const framework::AppHandle&) { trace.push_back("login-item"); };
        s.start_scan = [this](const framework::AppHandle&) { return maybe_fail("scan"); };
    }

    // A watched folder in a catalogue made before start-up, so the first scan is due.
    void watch_a_folder() {
        // Resolved from the program's own environment, so this writes the same library.sqlite3
        // that the db step later opens.
        auto dirs = paths::resolve_app_dirs(program.environment());
        ASSERT_TRUE(dirs);
        // The handle is destroyed when the function returns, so the file is closed before start
        // opens it.
        auto db = db::Db::open(dirs->data_dir() / "library.sqlite3");
        ASSERT_TRUE(db);
        std::filesystem::create_directories(program.home / "pictures");
        ASSERT_TRUE(db->write(
            [&](db::Connection& w) { return library::folders::add(w, program.home / "pictures"); }));
    }
    // Stores desktop_background_on_startup = true in the same catalogue; per the cases below, only
    // a login start acts on it.
    void set_desktop_on_startup() {
        auto dirs = paths::resolve_app_dirs(program.environment());
        ASSERT_TRUE(dirs);
        auto db = db::Db::open(dirs->data_dir() / "library.sqlite3");
        ASSERT_TRUE(db);
        auto store = settings::store::SettingsStore::load(*db);
        ASSERT_TRUE(store);
        settings::SettingsPatch patch;
        patch.desktop_background_on_startup = true;
        ASSERT_TRUE(store->update(*db, patch));
    }
};

TEST(Setup, RunsItsStepsInTheFixedOrder) {
    // A "--autostart" start skips main-window. With the setting on, it runs desktop instead and
    // opens only the "desktop" window. Scan runs only when a folder is watched, and
    // "--autostart=1" counts as a plain start.
    struct Case {
        const char* name;
        std::vector<std::string> args;
        bool folder;
        bool desktop_on_startup;
        std::vector<std::string> trace;
        std::vector<std::string> windows;
    } cases[] = {
        {"plain start, no folder",
         {"quorvane"},
         false,
         false,
         {"dirs", "logging", "db", "language", "menu", "grants", "pending-update", "civitai", "tray",
          "main-window", "login-item"},
         {"main"}},
        {"plain start with a folder scans",
         {"quorvane"},
         true,
         false,
         {"dirs", "logging", "db", "language", "menu", "grants", "pending-update", "civitai", "tray",
          "main-window", "login-item", "scan"},
         {"main"}},
        {"login item, desktop off: tray only, still scans",
         {"quorvane", "--autostart"},
         true,
         false,
         {"dirs", "logging", "db", "language", "menu", "grants", "pending-update", "civitai", "tray",
          "login-item", "scan"},
         {}},
        {"login item, desktop on",
         {"quorvane", "--autostart"},
         false,
         true,
         {"dirs", "logging", "db", "language", "menu", "grants", "pending-update", "civitai", "tray",
          "desktop", "login-item"},
         {"desktop"}},
        {"a marker with a value appended is not the marker",
         {"quorvane", "--autostart=1"},
         false,
         true,
         {"dirs", "logging", "db", "language", "menu", "grants", "pending-update", "civitai", "tray",
          "main-window", "login-item"},
         {"main"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh Traced for each case, so each case gets its own program, home and catalogue.
        Traced t;
        if (c.folder) t.watch_a_folder();
        if (c.desktop_on_startup) t.set_desktop_on_startup();
        // The error message is printed only when start fails, to show which step failed.
        ASSERT_TRUE(t.program.start(c.args)) << t.program.outcome.error().message();
        EXPECT_EQ(t.trace, c.trace);
        EXPECT_EQ(t.program.app().window_labels(), c.windows);
        const auto& app = t.program.app();
        // Whatever the arguments, each of these state types must be registered once start
        // succeeds.
        EXPECT_TRUE(app.try_state<paths::AppDirs>() && app.try_state<db::Db>() &&
                    app.try_state<settings::store::SettingsStore>() && app.try_state<jobs::Jobs>() &&
                    app.try_state<platform::keep_awake::KeepAwake>() && app.try_state<i18n::SystemLocale>() &&
                    app.try_state<settings::commands::ChangeReactions>());
        // Jobs may still be running the first scan; they are stopped, with at most 5 seconds of
        // waiting, before this case's program is destroyed.
        if (auto* jobs = app.try_state<jobs::Jobs>()) jobs->stop(std::chrono::seconds(5));
    }
}

// Each case seeds both a folder and the desktop setting, so every step can be reached. A failing
// desktop step at a login start is only logged, and setup goes on through login-item to scan. A
// failing tray ends even a login start.
TEST(Setup, AFailingStepEndsStartUpUnlessItIsTheDesktopBackgroundAtALoginStart) {
    struct Case {
        const char* failing;
        std::vector<std::string> args;
        bool ends;
        const char* last_step;  // the last step that ran
    } cases[] = {
        {"dirs", {"quorvane"}, true, "dirs"},
        {"logging", {"quorvane"}, true, "logging"},
        {"db", {"quorvane"}, true, "db"},
        {"menu", {"quorvane"}, true, "menu"},
        {"grants", {"quorvane"}, true, "grants"},
        {"civitai", {"quorvane"}, true, "civitai"},
        {"tray", {"quorvane"}, true, "tray"},
        {"tray", {"quorvane", "--autostart"}, true, "tray"},
        {"main-window", {"quorvane"}, true, "main-window"},
        {"scan", {"quorvane"}, true, "scan"},
        {"desktop", {"quorvane", "--autostart"}, false, "scan"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.failing);
        Traced t(c.failing);
        t.watch_a_folder();
        t.set_desktop_on_startup();
        quorvane_test::log_capture().clear();
        // The return value is ignored; the result is read from program.outcome.
        t.program.start(c.args);
        EXPECT_EQ(!t.program.outcome.has_value(), c.ends);
        if (c.ends) {
            EXPECT_EQ(t.program.outcome.error().message(), std::string("injected: ") + c.failing);
        }
        // Because maybe_fail records before it fails, the failing step is the last entry when
        // start ends early.
        EXPECT_EQ(t.trace.back(), c.last_step);
        if (!c.ends) {
            auto lines = quorvane_test::log_capture().lines("quorvane_lib::app");
            ASSERT_FALSE(lines.empty());
            // The Chinese prefix is followed by the injected error's text, logged under the
            // quorvane_lib::app target.
            EXPECT_EQ(lines.back().message, "启动时打开桌面背景失败：injected: desktop");
        }
        if (auto* jobs = t.program.app().try_state<jobs::Jobs>()) jobs->stop(std::chrono::seconds(5));
    }
}

TEST(Setup, LogsTheVersionFirstAndRefusesADatabaseOfANewerVersion) {
    StartedProgram program;
    {
        auto dirs = paths::resolve_app_dirs(program.environment());
        ASSERT_TRUE(dirs);
        auto db = db::Db::open(dirs->data_dir() / "library.sqlite3");
        ASSERT_TRUE(db);
        // Gives the file a schema version newer than the program expects, per the test's name.
        ASSERT_TRUE(db->write([](db::Connection& w) { return w.exec("PRAGMA user_version = 9999"); }));
    }
    quorvane_test::log_capture().clear();
    program.start();
    ASSERT_FALSE(program.outcome.has_value());
    EXPECT_EQ(program.outcome.error().code(), AppErrorCode::Database);
    auto lines = quorvane_test::log_capture().lines("quorvane_lib::app");
    ASSERT_FALSE(lines.empty());
    // The version line is logged first, even though start then fails at the db step.
    EXPECT_EQ(lines.front().message, "Quorvane 1.0.0 启动");
    // No window opens because setup stops at the db step.
    EXPECT_TRUE(program.app().window_labels().empty());
}

TEST(Setup, StartedByLoginItemOnlyForTheExactMarker) {
    struct Case {
        std::vector<std::string> args;
        bool expected;
    } cases[] = {
        {{"quorvane", "--autostart"}, true},      {{"--autostart"}, true},  // the program path counts too
        {{"quorvane", "--autostart=yes"}, false}, {{"quorvane", "--AUTOSTART"}, false},
        {{"quorvane", "-autostart"}, false},      {{}, false},
    };
    for (const auto& c : cases) EXPECT_EQ(app::started_by_login_item(c.args), c.expected);
}

}  // namespace
