#include "platform/keep_awake.hpp"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "support/log_capture.hpp"
#include "support/temp_dir.hpp"

extern "C" char** environ;

namespace quorvane_lib::platform::keep_awake {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view target = "quorvane_lib::platform::keep_awake";

// A child process with its output in a file, ended with the test.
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
        const int out = ::open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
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

bool eventually(const std::function<bool()>& condition) {
    for (int i = 0; i < 1000; ++i) {
        if (condition()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return condition();
}

bool has_line(const fs::path& file, const std::string& line) {
    return ("\n" + quorvane_test::read_whole(file)).find("\n" + line + "\n") != std::string::npos;
}

// A private message bus of the test, standing in for both the session and the system bus, and the
// desktop's services on it as the stand-in serves them.
struct DesktopBus : ::testing::Test {
    void SetUp() override {
        quorvane_test::log_capture().clear();
        daemon = std::make_unique<Process>(
            std::vector<std::string>{"/usr/bin/dbus-daemon", "--session", "--nofork", "--nopidfile",
                                     "--address=" + address},
            "", dir / "bus.log");
        ASSERT_TRUE(eventually([&] { return fs::exists(dir / "bus"); })) << quorvane_test::read_whole(dir / "bus.log");
    }
    // Starts the stand-in serving `ways` and waits until it owns their names.
    void serve(const std::vector<std::string>& ways) {
        std::vector<std::string> argv{"/usr/bin/python3", std::string(QUORVANE_SOURCE_DIR) + "/tests/program/inhibit_stand_in.py"};
        argv.insert(argv.end(), ways.begin(), ways.end());
        stand_in = std::make_unique<Process>(argv, address, log);
        ASSERT_TRUE(eventually([&] { return has_line(log, "ready"); })) << quorvane_test::read_whole(log);
    }
    std::vector<std::string> warnings() {
        std::vector<std::string> out;
        for (const auto& line : quorvane_test::log_capture().lines(target)) out.push_back(line.message);
        return out;
    }

    quorvane_test::TempDir dir;
    std::string address = "unix:path=" + (dir / "bus").string();
    fs::path log = dir / "stand-in.log";
    std::unique_ptr<Process> daemon;
    std::unique_ptr<Process> stand_in;
};

TEST_F(DesktopBus, TheFirstWayTheDesktopGrantsHoldsTheLockUntilOff) {
    struct Case {
        const char* name;
        std::vector<std::string> ways;
        const char* taken;
        const char* released;
    } cases[] = {
        {"the portal first", {"portal", "screensaver", "logind"}, "taken portal 8 Carousel in full screen",
         "released portal"},
        {"the screen saver when the portal refuses", {"refuse-portal", "screensaver", "logind"},
         "taken screensaver Quorvane", "released screensaver"},
        {"logind when the desktop has neither", {"logind"}, "taken logind idle:sleep Quorvane block", "released logind"},
    };
    for (const auto& c : cases) {
        serve(c.ways);
        {
            KeepAwake keep(desktop_inhibitor({address, address}));
            keep.set(true);
            EXPECT_TRUE(keep.held()) << c.name;
            keep.set(true);
            EXPECT_TRUE(eventually([&] { return has_line(log, c.taken); })) << c.name << quorvane_test::read_whole(log);
            keep.set(false);
            EXPECT_FALSE(keep.held()) << c.name;
            EXPECT_TRUE(eventually([&] { return has_line(log, c.released); })) << c.name << quorvane_test::read_whole(log);
            const auto text = quorvane_test::read_whole(log);
            EXPECT_EQ(text.find("taken"), text.rfind("taken")) << c.name << ": one lock for two calls with on\n" << text;
        }
        EXPECT_TRUE(warnings().empty()) << c.name;
        stand_in.reset();
    }
}

TEST_F(DesktopBus, ARefusalIsLoggedLeavesKeepAwakeOffAndIsAskedAgainNextTime) {
    serve({"refuse-portal"});
    KeepAwake keep(desktop_inhibitor({address, address}));
    keep.set(true);
    EXPECT_FALSE(keep.held());
    keep.set(true);
    const auto lines = warnings();
    ASSERT_EQ(lines.size(), 2u) << "asked again at the next entry into full screen";
    EXPECT_EQ(lines[0].rfind("无法阻止系统休眠：portal: refused by the stand-in; screen saver: ", 0), 0u) << lines[0];
    EXPECT_NE(lines[0].find("; logind: "), std::string::npos) << lines[0];

    // The desktop comes to grant it: the next entry takes the lock.
    stand_in.reset();
    serve({"logind"});
    keep.set(true);
    EXPECT_TRUE(keep.held());
    EXPECT_TRUE(eventually([&] { return has_line(log, "taken logind idle:sleep Quorvane block"); }));
    EXPECT_EQ(warnings().size(), 2u);
}

TEST(KeepAwake, NoBusAtAllIsARefusalToo) {
    quorvane_test::log_capture().clear();
    KeepAwake keep(desktop_inhibitor({"unix:path=/nonexistent/bus", "unix:path=/nonexistent/bus"}));
    keep.set(true);
    EXPECT_FALSE(keep.held());
    const auto lines = quorvane_test::log_capture().lines(target);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].level, logging::Level::Warn);
    EXPECT_EQ(lines[0].message.rfind("无法阻止系统休眠：portal: ", 0), 0u) << lines[0].message;
    keep.set(false);
}

}  // namespace
}  // namespace quorvane_lib::platform::keep_awake
