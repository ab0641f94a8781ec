#include "platform/keep_awake.hpp"

#include <gio/gio.h>
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <chrono>
#include <thread>

#include "support/eventually.hpp"
#include "support/log_capture.hpp"
#include "support/temp_dir.hpp"

extern "C" char** environ;

namespace quorvane_lib::platform::keep_awake {
namespace {

namespace fs = std::filesystem;
using quorvane_test::eventually;
using namespace std::chrono_literals;

constexpr std::string_view target = "quorvane_lib::platform::keep_awake";

// A child process with its output added to a file, ended with the test.
class Process {
  public:
    Process(std::vector<std::string> argv, const std::string& bus, const fs::path& output) {
        // Everything the child needs is made before the fork: the bus's worker thread may hold
        // the allocator's lock at that moment.
        std::vector<std::string> environment;
        for (char** variable = environ; *variable != nullptr; ++variable) {
            if (std::string_view(*variable).rfind("DBUS_SESSION_BUS_ADDRESS=", 0) != 0) environment.emplace_back(*variable);
        }
        if (!bus.empty()) environment.push_back("DBUS_SESSION_BUS_ADDRESS=" + bus);
        std::vector<char*> args;
        for (auto& arg : argv) args.push_back(arg.data());
        args.push_back(nullptr);
        std::vector<char*> env;
        for (auto& variable : environment) env.push_back(variable.data());
        env.push_back(nullptr);
        const int out = ::open(output.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
        pid_ = ::fork();
        if (pid_ == 0) {
            ::dup2(out, STDOUT_FILENO);
            ::dup2(out, STDERR_FILENO);
            ::execve(args[0], args.data(), env.data());
            ::_exit(127);
        }
        ::close(out);
    }
    ~Process() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGTERM);
        ::waitpid(pid_, nullptr, 0);
    }
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;

  private:
    pid_t pid_ = -1;
};

bool has_line(const fs::path& file, const std::string& line) {
    return ("\n" + quorvane_test::read_whole(file)).find("\n" + line + "\n") != std::string::npos;
}

size_t count_lines(const fs::path& file, const std::string& start) {
    size_t count = 0;
    std::istringstream lines(quorvane_test::read_whole(file));
    for (std::string line; std::getline(lines, line);) count += line.rfind(start, 0) == 0 ? 1 : 0;
    return count;
}

// A private message bus of the test, standing in for both the session and the system bus, and the
// desktop's services on it as stand-ins serve them.
struct DesktopBus : ::testing::Test {
    void SetUp() override {
        quorvane_test::log_capture().clear();
        daemon = std::make_unique<Process>(
            std::vector<std::string>{"/usr/bin/dbus-daemon", "--session", "--nofork", "--nopidfile",
                                     "--address=" + address},
            "", dir / "bus.log");
        ASSERT_TRUE(eventually([&] { return fs::exists(dir / "bus"); })) << quorvane_test::read_whole(dir / "bus.log");
    }
    // Starts a stand-in serving `ways` and waits until it owns their names. Several stand-ins
    // write to the same log.
    void serve(const std::vector<std::string>& ways) {
        std::vector<std::string> argv{"/usr/bin/python3", std::string(QUORVANE_SOURCE_DIR) + "/tests/program/inhibit_stand_in.py"};
        argv.insert(argv.end(), ways.begin(), ways.end());
        stand_ins.push_back(std::make_unique<Process>(argv, address, log));
        ASSERT_TRUE(eventually([&] { return count_lines(log, "ready") == stand_ins.size(); }))
            << quorvane_test::read_whole(log);
    }
    // Ends every stand-in and starts a fresh log.
    void stop_serving() {
        stand_ins.clear();
        fs::remove(log);
    }
    std::vector<std::string> warnings() {
        std::vector<std::string> out;
        for (const auto& line : quorvane_test::log_capture().lines(target)) out.push_back(line.message);
        return out;
    }
    size_t lines(const std::string& start) { return count_lines(log, start); }
    std::string stand_in_log() { return "\n" + quorvane_test::read_whole(log); }

    quorvane_test::TempDir dir;
    std::string address = "unix:path=" + (dir / "bus").string();
    fs::path log = dir / "stand-in.log";
    std::unique_ptr<Process> daemon;
    std::vector<std::unique_ptr<Process>> stand_ins;
};

TEST_F(DesktopBus, TheFirstWayTheDesktopGrantsHoldsTheLockUntilOff) {
    struct Case {
        const char* name;
        std::vector<std::vector<std::string>> stand_ins;
        const char* taken;
        const char* released;
    } cases[] = {
        {"the portal first", {{"portal", "screensaver", "logind"}}, "taken portal 8 Carousel in full screen",
         "released portal"},
        {"the screen saver when the portal refuses", {{"refuse-portal", "screensaver", "logind"}},
         "taken screensaver Quorvane", "released screensaver"},
        {"the screen saver when the desktop has no portal", {{"screensaver", "logind"}}, "taken screensaver Quorvane",
         "released screensaver"},
        {"the screen saver when the portal leaves the bus while asked", {{"vanish-portal"}, {"screensaver", "logind"}},
         "taken screensaver Quorvane", "released screensaver"},
        {"logind when the desktop has neither", {{"logind"}}, "taken logind idle:sleep Quorvane block", "released logind"},
        {"logind when the portal and the screen saver refuse", {{"refuse-portal", "refuse-screensaver", "logind"}},
         "taken logind idle:sleep Quorvane block", "released logind"},
    };
    for (const auto& c : cases) {
        for (const auto& ways : c.stand_ins) serve(ways);
        {
            KeepAwake keep(desktop_inhibitor({address, address}));
            keep.set(true);
            EXPECT_TRUE(eventually([&] { return keep.held(); })) << c.name << stand_in_log();
            keep.set(true);
            EXPECT_TRUE(eventually([&] { return has_line(log, c.taken); })) << c.name << stand_in_log();
            keep.set(false);
            EXPECT_FALSE(keep.held()) << c.name;
            EXPECT_TRUE(eventually([&] { return has_line(log, c.released); })) << c.name << stand_in_log();
            EXPECT_EQ(lines("taken"), 1u) << c.name << ": one lock for two calls with on" << stand_in_log();
        }
        EXPECT_TRUE(warnings().empty()) << c.name;
        stop_serving();
    }
}

TEST_F(DesktopBus, ARefusalIsLoggedLeavesKeepAwakeOffAndIsAskedAgainNextTime) {
    serve({"refuse-portal"});
    KeepAwake keep(desktop_inhibitor({address, address}));
    keep.set(true);
    ASSERT_TRUE(eventually([&] { return warnings().size() == 1; }));
    EXPECT_FALSE(keep.held());
    keep.set(true);
    ASSERT_TRUE(eventually([&] { return warnings().size() == 2; })) << "asked again at the next entry into full screen";
    const auto lines = warnings();
    EXPECT_EQ(lines[0].rfind("无法阻止系统休眠：portal: refused by the stand-in; screen saver: ", 0), 0u) << lines[0];
    EXPECT_NE(lines[0].find("; logind: "), std::string::npos) << lines[0];

    // The desktop comes to grant it: the next entry takes the lock.
    stop_serving();
    serve({"logind"});
    keep.set(true);
    EXPECT_TRUE(eventually([&] { return keep.held(); }));
    EXPECT_TRUE(eventually([&] { return has_line(log, "taken logind idle:sleep Quorvane block"); }));
    EXPECT_EQ(warnings().size(), 2u);
}

TEST_F(DesktopBus, WhenEveryWayRefusesTheWarningNamesEachReasonInOrder) {
    serve({"refuse-portal", "refuse-screensaver", "refuse-logind"});
    KeepAwake keep(desktop_inhibitor({address, address}));
    keep.set(true);
    ASSERT_TRUE(eventually([&] { return !warnings().empty(); }));
    const auto lines = quorvane_test::log_capture().lines(target);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].level, logging::Level::Warn);
    EXPECT_EQ(lines[0].message,
              "无法阻止系统休眠：portal: refused by the stand-in; screen saver: refused by the stand-in; "
              "logind: refused by the stand-in");
    EXPECT_FALSE(keep.held());
}

// How long this thread has waited for a CPU while ready to run, as the kernel's scheduler counts
// it; zero where the kernel does not say.
std::chrono::nanoseconds waited_for_a_cpu() {
    std::ifstream stat("/proc/thread-self/schedstat");
    long long on_cpu = 0;
    long long waiting = 0;
    if (!(stat >> on_cpu >> waiting)) return {};
    return std::chrono::nanoseconds(waiting);
}

// A main loop on the test's thread, ticking every 10 ms, that runs `steps` in turn (one per tick)
// and then ticks on until `done`; the longest time between two ticks. On a loaded machine the
// thread may wait its turn for a CPU for longer than a stall the test looks for: that time is
// the machine's, not the program's, and is left out; time the thread slept or ran is not.
std::chrono::steady_clock::duration longest_stall(std::vector<std::function<void()>> steps,
                                                  const std::function<bool()>& done) {
    struct Turning {
        GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
        std::vector<std::function<void()>> steps;
        std::function<bool()> done;
        size_t next = 0;
        std::chrono::nanoseconds queued = waited_for_a_cpu();
        std::chrono::steady_clock::time_point last = std::chrono::steady_clock::now();
        std::chrono::steady_clock::time_point end = last + 15s;
        std::chrono::steady_clock::duration longest{};
    } turning{.steps = std::move(steps), .done = done};
    auto tick = [](gpointer data) -> gboolean {
        auto& t = *static_cast<Turning*>(data);
        // From one tick's start to the next, so the time a step takes counts too. The wait for a
        // CPU is read first: a wait between the two readings then counts as a stall, never the
        // other way round.
        const auto queued = waited_for_a_cpu();
        const auto now = std::chrono::steady_clock::now();
        t.longest = std::max(t.longest, (now - t.last) - (queued - t.queued));
        t.last = now;
        t.queued = queued;
        if (t.next < t.steps.size()) {
            t.steps[t.next++]();
        } else if (t.done() || now > t.end) {
            g_main_loop_quit(t.loop);
            return G_SOURCE_REMOVE;
        }
        return G_SOURCE_CONTINUE;
    };
    g_timeout_add(10, tick, &turning);
    g_main_loop_run(turning.loop);
    g_main_loop_unref(turning.loop);
    return turning.longest;
}

TEST_F(DesktopBus, AServiceThatNeverAnswersLeavesTheMainLoopTurningAndTheNextWayGrants) {
    serve({"silent-portal", "slow-screensaver", "logind"});
    KeepAwake keep(desktop_inhibitor({address, address}));
    const auto on = [&] { keep.set(true); };
    const auto off = [&] { keep.set(false); };
    // The portal's answer never comes; after its time-out the screen saver grants, late, and is
    // as slow to let go.
    const auto stall = longest_stall({on, off, on, off, on}, [&] { return keep.held(); });
    EXPECT_LT(stall, 100ms) << "the main loop stood still for "
                            << std::chrono::duration_cast<std::chrono::milliseconds>(stall).count() << " ms";
    EXPECT_TRUE(keep.held()) << stand_in_log();
    EXPECT_EQ(lines("taken"), 1u) << stand_in_log();
    EXPECT_EQ(lines("taken screensaver Quorvane"), 1u) << stand_in_log();
    EXPECT_TRUE(warnings().empty());

    const auto stall_off = longest_stall({off}, [] { return true; });
    EXPECT_LT(stall_off, 100ms);
    EXPECT_TRUE(eventually([&] { return has_line(log, "released screensaver"); })) << stand_in_log();
}

TEST_F(DesktopBus, ALockGrantedAfterKeepAwakeWasSwitchedOffIsLetGo) {
    struct Case {
        std::vector<std::string> ways;
        const char* way;
    } cases[] = {
        {{"slow-portal"}, "portal"},
        {{"refuse-portal", "slow-screensaver"}, "screensaver"},
        {{"slow-logind"}, "logind"},
    };
    for (const auto& c : cases) {
        serve(c.ways);
        KeepAwake keep(desktop_inhibitor({address, address}));
        keep.set(true);
        keep.set(false);
        EXPECT_TRUE(eventually([&] { return lines("taken " + std::string(c.way)) == 1; })) << c.way << stand_in_log();
        EXPECT_TRUE(eventually([&] { return lines("released " + std::string(c.way)) == 1; })) << c.way << stand_in_log();
        EXPECT_FALSE(keep.held()) << c.way;
        stop_serving();
    }
}

TEST_F(DesktopBus, OnAndOffInQuickSuccessionHoldOneLockWhenOnAndNoneWhenOff) {
    serve({"slow-portal"});
    KeepAwake keep(desktop_inhibitor({address, address}));
    keep.set(true);
    keep.set(false);
    keep.set(true);
    ASSERT_TRUE(eventually([&] { return keep.held(); })) << stand_in_log();
    EXPECT_EQ(lines("taken"), 1u) << stand_in_log();
    EXPECT_EQ(lines("released"), 0u) << stand_in_log();

    keep.set(false);
    keep.set(true);
    keep.set(false);
    keep.set(true);
    keep.set(false);
    EXPECT_FALSE(keep.held());
    // Only the ask made after the held lock was let go is answered, late, and let go in turn.
    EXPECT_TRUE(eventually([&] { return lines("taken") == 2 && lines("released") == 2; })) << stand_in_log();
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(lines("taken"), 2u) << stand_in_log();
    EXPECT_FALSE(keep.held());
}

TEST_F(DesktopBus, EndingWhileTheDesktopHasNotAnsweredNeitherWaitsNorLeavesALockBehind) {
    serve({"slow-portal"});
    {
        KeepAwake keep(desktop_inhibitor({address, address}));
        keep.set(true);
        std::this_thread::sleep_for(100ms);  // the portal has the call
        // as on the program's exit: switched off, then gone
        keep.set(false);
    }
    // The grant comes after we left; the portal lets it go as our connection is gone.
    EXPECT_TRUE(eventually([&] { return lines("taken portal") == 1 && lines("released portal") == 1; }))
        << stand_in_log();
    EXPECT_TRUE(warnings().empty());

    stop_serving();
    serve({"silent-portal", "silent-screensaver", "silent-logind"});
    const auto start = std::chrono::steady_clock::now();
    {
        KeepAwake keep(desktop_inhibitor({address, address}));
        keep.set(true);
        std::this_thread::sleep_for(100ms);
    }
    EXPECT_LT(std::chrono::steady_clock::now() - start, 2s) << "the end waited for a service that never answers";
    EXPECT_TRUE(warnings().empty()) << "nothing was refused";
}

TEST(KeepAwake, NoBusAtAllIsARefusalToo) {
    quorvane_test::log_capture().clear();
    KeepAwake keep(desktop_inhibitor({"unix:path=/nonexistent/bus", "unix:path=/nonexistent/bus"}));
    keep.set(true);
    ASSERT_TRUE(eventually([&] { return !quorvane_test::log_capture().lines(target).empty(); }));
    EXPECT_FALSE(keep.held());
    const auto lines = quorvane_test::log_capture().lines(target);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].level, logging::Level::Warn);
    EXPECT_EQ(lines[0].message.rfind("无法阻止系统休眠：portal: ", 0), 0u) << lines[0].message;
    keep.set(false);
}

}  // namespace
}  // namespace quorvane_lib::platform::keep_awake
