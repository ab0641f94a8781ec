// init() installs process-wide state (the facade's logger, std::terminate's handler and
// signal handlers), so every case here runs in a child process of its own.
#include "logging/init.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <glib.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>

#include "logging/file_logger.hpp"
#include "logging/log.hpp"
#include "support/sanitizers.hpp"
#include "support/temp_dir.hpp"

namespace quorvane_lib::logging {
namespace {

namespace fs = std::filesystem;
using quorvane_test::read_whole;
using quorvane_test::TempDir;
using namespace std::chrono_literals;

std::string last_line(const std::string& text) {
    std::string trimmed = text;
    while (!trimmed.empty() && trimmed.back() == '\n') trimmed.pop_back();
    const auto start = trimmed.rfind('\n');
    return start == std::string::npos ? trimmed : trimmed.substr(start + 1);
}

// Runs `body` in a forked child with core dumps off and its standard error in `stderr_path`;
// returns the child's wait status.
int run_child(const std::function<void()>& body, const fs::path& stderr_path) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        const rlimit no_core{0, 0};
        ::setrlimit(RLIMIT_CORE, &no_core);
        const int err = ::open(stderr_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (err >= 0) ::dup2(err, STDERR_FILENO);
        body();
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return status;
}

const std::regex kCrashLine(
    R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z ERROR quorvane_lib::logging: 程序崩溃：.*)");

TEST(LoggingInit, InstallsOnceAndLaterCallsOnlyOpenTheFile) {
    TempDir first;
    TempDir second;
    std::ofstream(second.path() / "quorvane.log", std::ios::binary)
        << std::string(FileLogger::kLimit, 's');
    const int status = run_child(
        [&] {
            if (!init(first.path())) ::_exit(10);
            info("quorvane_lib::test", "来自 {}", "first");
            debug("quorvane_lib::test", "not written");
            if (!init(second.path())) ::_exit(11);
            info("quorvane_lib::test", "after the second init");
            warn("somelib", "foreign warning");
            info("somelib", "foreign info");
        },
        first.path() / "stderr");
    ASSERT_TRUE(WIFEXITED(status)) << status;
    ASSERT_EQ(WEXITSTATUS(status), 0);

    const std::regex expected(
        R"(\S+Z INFO  quorvane_lib::test: 来自 first\n)"
        R"(\S+Z INFO  quorvane_lib::test: after the second init\n)"
        R"(\S+Z WARN  somelib: foreign warning\n)");
    EXPECT_TRUE(std::regex_match(read_whole(first.path() / "quorvane.log"), expected))
        << read_whole(first.path() / "quorvane.log");
    // The second call still opened and rotated its full file, then was dropped.
    EXPECT_EQ(fs::file_size(second.path() / "quorvane.old.log"), FileLogger::kLimit);
    EXPECT_EQ(fs::file_size(second.path() / "quorvane.log"), 0u);
}

TEST(LoggingInit, GlibMessagesReachTheLogFileAtTheirDomainAndLevel) {
    TempDir dir;
    const int status = run_child(
        [&] {
            g_warning("before the log file");
            if (!init(dir.path())) ::_exit(10);
            g_log("Gtk", G_LOG_LEVEL_WARNING, "Theme parsing error: %s", "gtk.css:1:2");
            g_log("GLib-GObject", G_LOG_LEVEL_CRITICAL, "g_object_ref: assertion '%s' failed", "G_IS_OBJECT");
            g_log(nullptr, G_LOG_LEVEL_WARNING, "no domain");
            g_log("Gtk", G_LOG_LEVEL_MESSAGE, "a message is below what a library writes");
            g_log_structured("WebKit", G_LOG_LEVEL_WARNING, "MESSAGE", "structured %d", 7);
        },
        dir.path() / "stderr");
    ASSERT_TRUE(WIFEXITED(status)) << status;
    ASSERT_EQ(WEXITSTATUS(status), 0);
    const std::regex expected(
        R"(\S+Z WARN  Gtk: Theme parsing error: gtk\.css:1:2\n)"
        R"(\S+Z ERROR GLib-GObject: g_object_ref: assertion 'G_IS_OBJECT' failed\n)"
        R"(\S+Z WARN  glib: no domain\n)"
        R"(\S+Z WARN  WebKit: structured 7\n)");
    const auto log = read_whole(dir.path() / "quorvane.log");
    EXPECT_TRUE(std::regex_match(log, expected)) << log;
    const auto err = read_whole(dir.path() / "stderr");
    EXPECT_NE(err.find("Theme parsing error"), std::string::npos) << "standard error still has them: " << err;
}

TEST(LoggingInit, FailsWithIoAndInstallsNothing) {
    TempDir dir;
    const int status = run_child(
        [&] {
            auto result = init(dir.path() / "missing");
            if (result || result.error().code() != AppErrorCode::Io) ::_exit(10);
            if (!result.error().message().starts_with("文件读写失败：")) ::_exit(11);
            if (installed_logger() != nullptr || max_level() != Level::Off) ::_exit(12);
        },
        dir.path() / "stderr");
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

void on_segv_before_init(int) {
    static constexpr char kText[] = "earlier handler ran\n";
    (void)!::write(STDERR_FILENO, kText, sizeof(kText) - 1);
    ::_exit(42);
}

void fault() {
    volatile int* nowhere = nullptr;
    *nowhere = 1;
}

TEST(CrashHook, LogsEveryKindOfCrashOnAnyThreadThenHandsOver) {
    // The sanitizer runtime owns the fatal signals and reports faults itself, so the crash line
    // and the hand-over to the earlier handler cannot be observed there; the plain build checks them.
    if (quorvane_test::kUnderSanitizers) GTEST_SKIP() << "crash hooks are checked without sanitizers";
    struct Case {
        const char* what;
        std::function<void()> crash;
        bool earlier_handler;
        int signal;        // expected end: killed by this signal, or 0 for exit code 42
        std::string_view described;
        std::string_view stderr_holds;
    } cases[] = {
        {"uncaught exception on a worker thread",
         [] { std::thread([] { throw std::runtime_error("boom {}"); }).join(); }, false, SIGABRT,
         "uncaught exception of type std::runtime_error: boom {}", "terminate called after throwing"},
        {"terminate without an exception on the main thread", [] { std::terminate(); }, false, SIGABRT,
         "terminate called without an active exception", "terminate called without an active exception"},
        {"segmentation fault on a worker thread", [] { std::thread(fault).join(); }, false, SIGSEGV,
         "received fatal signal SIGSEGV at address 0x0000000000000000", ""},
        {"abort on the main thread", [] { std::abort(); }, false, SIGABRT, "received fatal signal SIGABRT", ""},
        {"floating-point exception raised on a worker thread", [] { std::thread([] { ::raise(SIGFPE); }).join(); },
         false, SIGFPE, "received fatal signal SIGFPE", ""},
        {"bus error", [] { ::raise(SIGBUS); }, false, SIGBUS, "received fatal signal SIGBUS", ""},
        {"illegal instruction", [] { ::raise(SIGILL); }, false, SIGILL, "received fatal signal SIGILL", ""},
        {"a handler installed before init still runs", [] { std::thread(fault).join(); }, true, 0,
         "received fatal signal SIGSEGV", "earlier handler ran"},
    };
    for (const Case& c : cases) {
        TempDir dir;
        const int status = run_child(
            [&] {
                if (c.earlier_handler) ::signal(SIGSEGV, &on_segv_before_init);
                if (!init(dir.path())) ::_exit(10);
                info("quorvane_lib::test", "before the crash");
                c.crash();
                ::_exit(11);
            },
            dir.path() / "stderr");
        if (c.signal != 0) {
            ASSERT_TRUE(WIFSIGNALED(status)) << c.what << " status " << status;
            EXPECT_EQ(WTERMSIG(status), c.signal) << c.what;
        } else {
            ASSERT_TRUE(WIFEXITED(status)) << c.what;
            EXPECT_EQ(WEXITSTATUS(status), 42) << c.what;
        }
        const std::string log = read_whole(dir.path() / "quorvane.log");
        const std::string line = last_line(log);
        EXPECT_TRUE(std::regex_match(line, kCrashLine)) << c.what << "\n" << log;
        EXPECT_NE(line.find(c.described), std::string::npos) << c.what << "\n" << line;
        // One crash, one line: terminate's abort() must not be logged a second time.
        std::size_t crashes = 0;
        for (auto at = log.find("程序崩溃："); at != std::string::npos; at = log.find("程序崩溃：", at + 1)) ++crashes;
        EXPECT_EQ(crashes, 1u) << c.what << "\n" << log;
        EXPECT_NE(read_whole(dir.path() / "stderr").find(c.stderr_holds), std::string::npos) << c.what;
    }
}

// A thread that crashes while it is inside the logger, holding its lock, must still get its
// crash line out instead of waiting for itself forever. The log file here is a pipe that
// nobody reads yet, so the first write blocks with the lock held; then that thread faults.
TEST(CrashHook, DoesNotHangWhenTheCrashingThreadHoldsTheLoggersLock) {
    // The sanitizer runtime owns the fatal signals and reports faults itself, so the crash line
    // and the hand-over to the earlier handler cannot be observed there; the plain build checks them.
    if (quorvane_test::kUnderSanitizers) GTEST_SKIP() << "crash hooks are checked without sanitizers";
    TempDir dir;
    const fs::path fifo = dir.path() / "quorvane.log";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    const int capacity = ::fcntl(reader, F_GETPIPE_SZ);
    ASSERT_GT(capacity, 0);

    const pid_t pid = ::fork();
    if (pid == 0) {
        const rlimit no_core{0, 0};
        ::setrlimit(RLIMIT_CORE, &no_core);
        if (!init(dir.path())) ::_exit(10);
        std::thread writer([capacity] {
            info("quorvane_lib::test", "{}", std::string(static_cast<std::size_t>(capacity) * 4, 'x'));
        });
        const pthread_t handle = writer.native_handle();
        // Time-based rather than counted: on a loaded machine a 1 ms sleep can last far longer.
        const auto give_up = std::chrono::steady_clock::now() + 60s;
        for (;;) {
            int queued = 0;
            ::ioctl(reader, FIONREAD, &queued);
            if (queued >= capacity) break;
            if (std::chrono::steady_clock::now() > give_up) ::_exit(12);
            std::this_thread::sleep_for(1ms);
        }
        ::pthread_kill(handle, SIGSEGV);
        writer.join();
        ::_exit(11);
    }

    // Wait until the pipe is full (the writer is blocked), then drain it to the end.
    std::string content;
    char buffer[64 * 1024];
    const auto deadline = std::chrono::steady_clock::now() + 90s;
    bool ended = false;
    for (int queued = 0; queued < capacity && std::chrono::steady_clock::now() < deadline;) {
        ::ioctl(reader, FIONREAD, &queued);
        std::this_thread::sleep_for(1ms);
    }
    ::fcntl(reader, F_SETFL, 0);
    while (!ended && std::chrono::steady_clock::now() < deadline) {
        pollfd ready{reader, POLLIN, 0};
        if (::poll(&ready, 1, 100) <= 0) continue;
        const ssize_t n = ::read(reader, buffer, sizeof(buffer));
        if (n <= 0) {
            ended = true;
        } else {
            content.append(buffer, static_cast<std::size_t>(n));
        }
    }
    ::close(reader);
    if (!ended) ::kill(pid, SIGKILL);
    int status = 0;
    ::waitpid(pid, &status, 0);
    ASSERT_TRUE(ended) << "the crashing process hung";
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
    EXPECT_EQ(WTERMSIG(status), SIGSEGV);
    const std::string line = last_line(content);
    EXPECT_TRUE(std::regex_match(line, kCrashLine)) << line.substr(0, 200);
    EXPECT_NE(line.find("received fatal signal SIGSEGV"), std::string::npos) << line.substr(0, 200);
}

}  // namespace
}  // namespace quorvane_lib::logging
