#include "platform/keep_awake.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <variant>

#include "logging/log.hpp"

namespace quorvane_lib::platform::keep_awake {

namespace {

constexpr std::string_view target = "quorvane_lib::platform::keep_awake";

// Starts `command` in a process group of its own, to be killed when this process ends. Returns the
// child, or the system's error text (also when the program could not be executed).
std::variant<pid_t, std::string> spawn(const std::vector<std::string>& command) {
    if (command.empty()) return std::string("no keep-awake command");
    std::vector<char*> argv;
    for (const auto& arg : command) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0) return std::string(std::strerror(errno));
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid < 0) {
        const int error = errno;
        ::close(report[0]);
        ::close(report[1]);
        return std::string(std::strerror(error));
    }
    if (pid == 0) {
        // Only async-signal-safe calls between fork and exec.
        ::setpgid(0, 0);
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != parent) ::_exit(127);
        ::execv(argv[0], argv.data());
        const int error = errno;
        (void)!::write(report[1], &error, sizeof error);
        ::_exit(127);
    }
    ::setpgid(pid, pid);  // also here, so a kill of the group right away cannot miss it
    ::close(report[1]);
    int error = 0;
    ssize_t got;
    do {
        got = ::read(report[0], &error, sizeof error);
    } while (got < 0 && errno == EINTR);
    ::close(report[0]);
    if (got == static_cast<ssize_t>(sizeof error)) {
        ::waitpid(pid, nullptr, 0);
        return std::string(std::strerror(error));
    }
    return pid;
}

}  // namespace

std::vector<std::string> default_command() {
    return {"/usr/bin/systemd-inhibit",
            "--what=idle:sleep",
            "--who=Quorvane",
            "--why=Carousel in full screen",
            "--mode=block",
            "/usr/bin/sleep",
            "infinity"};
}

KeepAwake::KeepAwake(std::vector<std::string> command) : command_(std::move(command)) {}

KeepAwake::~KeepAwake() {
    set(false);
}

void KeepAwake::set(bool on) {
    std::lock_guard lock(mutex_);
    if (on) {
        if (child_ > 0) return;
        auto started = spawn(command_);
        if (auto* error = std::get_if<std::string>(&started)) {
            logging::warn(target, "无法阻止系统休眠：{}", *error);
            return;
        }
        child_ = std::get<pid_t>(started);
        return;
    }
    if (child_ <= 0) return;
    ::kill(-child_, SIGKILL);
    while (::waitpid(child_, nullptr, 0) < 0 && errno == EINTR) {
    }
    child_ = -1;
}

std::optional<pid_t> KeepAwake::child() const {
    std::lock_guard lock(mutex_);
    if (child_ <= 0) return std::nullopt;
    return child_;
}

}  // namespace quorvane_lib::platform::keep_awake
