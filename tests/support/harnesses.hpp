#pragma once

// Processes of the end-to-end harness (the real native side on the headless backend) that a test
// starts and reads: each prints one JSON line naming its windows' ports and its pid once it is up.
// Header-only.

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <httplib.h>
#include <nlohmann/json.hpp>

extern char** environ;

namespace quorvane_test {

inline constexpr auto harness_line_limit = std::chrono::seconds(60);

// The harness processes of one test, read through their shared standard output. The first is
// this process's child; the restarted one is started by the first and, once the first has
// ended, handed to this process (a child subreaper), so both can be waited for and killed by pid.
// A first process of another user (only root can start one) becomes that user before it runs the
// harness. Destroying one such object ends every child of this process in its session: keep all
// of a test's until its end.
class Harnesses {
    using Clock = std::chrono::steady_clock;

  public:
    explicit Harnesses(const std::vector<std::string>& args, std::optional<uid_t> user = std::nullopt) {
        prctl(PR_SET_CHILD_SUBREAPER, 1);
        int in[2];
        int out[2];
        if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
        std::vector<char*> argv;
        for (const auto& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
        argv.push_back(nullptr);
        pid_t pid = 0;
        int spawned = 0;
        if (user) {
            pid = fork();
            if (pid == 0) {
                // Only plain system calls between fork and exec.
                if (dup2(in[0], STDIN_FILENO) < 0 || dup2(out[1], STDOUT_FILENO) < 0 || setgroups(0, nullptr) != 0 ||
                    setresgid(*user, *user, *user) != 0 || setresuid(*user, *user, *user) != 0)
                    _exit(127);
                execve(argv[0], argv.data(), environ);
                _exit(127);
            }
            if (pid < 0) spawned = errno;
        } else {
            posix_spawn_file_actions_t actions;
            posix_spawn_file_actions_init(&actions);
            posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
            posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
            spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
            posix_spawn_file_actions_destroy(&actions);
        }
        close(in[0]);
        close(out[1]);
        input_ = in[1];
        output_ = out[0];
        if (spawned != 0)
            throw std::runtime_error("the harness did not start: " + std::string(std::strerror(spawned)));
        pids_.insert(pid);
        first_ = pid;
    }
    Harnesses(const Harnesses&) = delete;
    Harnesses& operator=(const Harnesses&) = delete;

    // Closing the input quits every harness; whatever still runs a moment later is killed, and
    // so is any process of theirs handed to this one.
    ~Harnesses() {
        close(input_);
        const auto deadline = Clock::now() + std::chrono::seconds(10);
        for (pid_t pid : pids_) {
            if (!wait_for(pid, deadline)) {
                kill(pid, SIGKILL);
                waitpid(pid, nullptr, 0);
            }
        }
        for (pid_t orphan : children()) {
            kill(orphan, SIGKILL);
            waitpid(orphan, nullptr, 0);
        }
        close(output_);
    }

    pid_t first() const { return first_; }

    // The next ready line of a harness ({"main": port, ..., "pid": pid}); nullopt when none came in time.
    std::optional<nlohmann::json> next_ready() {
        const auto deadline = Clock::now() + harness_line_limit;
        while (true) {
            if (auto end = buffer_.find('\n'); end != std::string::npos) {
                auto line = nlohmann::json::parse(buffer_.substr(0, end), nullptr, false);
                buffer_.erase(0, end + 1);
                if (line.is_object() && line.contains("pid") && line["pid"].is_number_integer()) {
                    pids_.insert(line["pid"].get<pid_t>());
                    return line;
                }
                continue;
            }
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
            if (left <= 0) return std::nullopt;
            pollfd ready{output_, POLLIN, 0};
            if (poll(&ready, 1, static_cast<int>(left)) <= 0) continue;
            char piece[4096];
            const ssize_t got = read(output_, piece, sizeof piece);
            if (got <= 0) return std::nullopt;
            buffer_.append(piece, static_cast<std::size_t>(got));
        }
    }

    // The exit status of `pid`, once it has ended within `limit`.
    std::optional<int> exit_status(pid_t pid, std::chrono::seconds limit) {
        int status = 0;
        const auto deadline = Clock::now() + limit;
        while (Clock::now() < deadline) {
            const pid_t done = waitpid(pid, &status, WNOHANG);
            if (done == pid) {
                pids_.erase(pid);
                return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
            }
            if (done < 0) return std::nullopt;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return std::nullopt;
    }

  private:
    static bool wait_for(pid_t pid, Clock::time_point deadline) {
        while (Clock::now() < deadline) {
            const pid_t done = waitpid(pid, nullptr, WNOHANG);
            if (done == pid || done < 0) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }

    // This process's children in its session: what a harness started and left behind. A daemon
    // that left the session (a FUSE driver serving a test's mount, handed to this process when
    // the mount command ended) is not one.
    static std::vector<pid_t> children() {
        std::vector<pid_t> found;
        std::error_code error;
        for (std::filesystem::directory_iterator it("/proc", error), end; !error && it != end; it.increment(error)) {
            const std::string name = it->path().filename().string();
            if (name.find_first_not_of("0123456789") != std::string::npos) continue;
            std::ifstream stat(it->path() / "stat");
            std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
            // pid (comm) state ppid pgrp session ...; the name in parentheses may hold blanks.
            const auto close_paren = text.rfind(')');
            if (close_paren == std::string::npos) continue;
            char state = 0;
            int parent = 0;
            int group = 0;
            int session = 0;
            if (std::sscanf(text.c_str() + close_paren + 1, " %c %d %d %d", &state, &parent, &group, &session) == 4 &&
                parent == getpid() && session == getsid(0)) {
                found.push_back(static_cast<pid_t>(std::stoi(name)));
            }
        }
        return found;
    }

    int input_ = -1;
    int output_ = -1;
    pid_t first_ = 0;
    std::set<pid_t> pids_;
    std::string buffer_;
};

// A page call to the harness's window `port`: {"ok", "json"} as the web channel answered it.
inline std::optional<nlohmann::json> page_call(int port, const std::string& command) {
    httplib::Client client("127.0.0.1", port);
    client.set_read_timeout(std::chrono::seconds(60));
    auto response = client.Post("/__harness/call?command=" + command, "{}", "application/json");
    if (!response || response->status != 200) return std::nullopt;
    auto reply = nlohmann::json::parse(response->body, nullptr, false);
    if (!reply.is_object()) return std::nullopt;
    return reply;
}

}  // namespace quorvane_test
