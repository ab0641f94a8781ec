#include "framework/updater/handover.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>

extern char** environ;

namespace quorvane_lib::framework::updater {
namespace {

using Failure = tl::unexpected<std::string>;
using Clock = std::chrono::steady_clock;

constexpr char kConfirmed = '1';

// This process's environment with each variable set to its value, whatever it held before.
std::vector<std::string> environment_with(const std::vector<std::pair<std::string, std::string>>& values) {
    const auto overridden = [&values](std::string_view entry) {
        return std::any_of(values.begin(), values.end(),
                           [entry](const auto& value) { return entry.rfind(value.first + "=", 0) == 0; });
    };
    std::vector<std::string> entries;
    for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
        if (!overridden(*entry)) entries.emplace_back(*entry);
    }
    for (const auto& [variable, value] : values) entries.push_back(variable + "=" + value);
    return entries;
}

std::string joined(const std::vector<int>& fds) {
    std::string text;
    for (const int fd : fds) text += (text.empty() ? "" : ",") + std::to_string(fd);
    return text;
}

std::vector<char*> pointers(std::vector<std::string>& texts) {
    std::vector<char*> out;
    for (auto& text : texts) out.push_back(text.data());
    out.push_back(nullptr);
    return out;
}

// Ends a successor that will not be kept.
std::string stop(Candidate& candidate, std::string why) {
    kill(candidate.pid, SIGKILL);
    int status = 0;
    while (waitpid(candidate.pid, &status, 0) < 0 && errno == EINTR) {
    }
    candidate.channel = UniqueFd();
    return why;
}

}  // namespace

tl::expected<Candidate, std::string> start_candidate(const std::vector<std::string>& argv, std::string_view variable,
                                                     const std::vector<Inherited>& also) {
    if (argv.empty()) return Failure("no program to start");
    int ends[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) {
        return Failure(std::string("making the hand-over socket failed: ") + std::strerror(errno));
    }
    UniqueFd mine(ends[0]);
    UniqueFd theirs(ends[1]);
    // The successor gets exactly these descriptors, as 3, 4, ... in this order, and nothing else
    // of this process's (a page's connection, a download): what it inherited by chance would stay
    // open as long as it runs. They are first copied above that range, close-on-exec, so that no
    // copy overwrites a descriptor still to be copied, and no other program this process starts
    // meanwhile inherits them.
    std::vector<int> wanted{theirs.get()};
    for (const auto& inherited : also) wanted.insert(wanted.end(), inherited.fds.begin(), inherited.fds.end());
    const int first = 3;
    const int past = first + static_cast<int>(wanted.size());
    std::vector<UniqueFd> copies;
    for (const int fd : wanted) {
        copies.emplace_back(fcntl(fd, F_DUPFD_CLOEXEC, past));
        if (copies.back().get() < 0) return Failure(std::string("passing a descriptor on failed: ") + std::strerror(errno));
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    for (std::size_t i = 0; i < copies.size(); ++i) {
        posix_spawn_file_actions_adddup2(&actions, copies[i].get(), first + static_cast<int>(i));
    }
    posix_spawn_file_actions_addclosefrom_np(&actions, past);
    std::vector<std::pair<std::string, std::string>> values{{std::string(variable), std::to_string(first)}};
    int next = first + 1;
    for (const auto& inherited : also) {
        std::vector<int> numbers;
        for (std::size_t i = 0; i < inherited.fds.size(); ++i) numbers.push_back(next++);
        values.emplace_back(inherited.variable, joined(numbers));
    }
    std::vector<std::string> args = argv;
    auto env = environment_with(values);
    auto arg_pointers = pointers(args);
    auto env_pointers = pointers(env);
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, arg_pointers[0], &actions, nullptr, arg_pointers.data(), env_pointers.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return Failure("starting " + argv[0] + " failed: " + std::strerror(spawned));
    return Candidate{pid, std::move(mine)};
}

tl::expected<void, std::string> await_confirmation(Candidate& candidate, std::chrono::milliseconds limit) {
    const auto deadline = Clock::now() + limit;
    while (true) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) {
            return Failure(stop(candidate, "the new program did not say it runs within " +
                                               std::to_string(limit.count() / 1000) + " s"));
        }
        pollfd ready{candidate.channel.get(), POLLIN, 0};
        const int polled = poll(&ready, 1, static_cast<int>(left));
        if (polled < 0 && errno == EINTR) continue;
        if (polled < 0) return Failure(stop(candidate, std::string("waiting failed: ") + std::strerror(errno)));
        if (polled == 0) continue;
        char said = 0;
        const ssize_t got = recv(candidate.channel.get(), &said, 1, 0);
        if (got < 0 && errno == EINTR) continue;
        if (got == 1 && said == kConfirmed) return {};
        // The socket closed: the program ended, or its start-up failed.
        int status = 0;
        std::string why = "the new program ended before it said it runs";
        if (waitpid(candidate.pid, &status, WNOHANG) == candidate.pid) {
            why += WIFEXITED(status) ? " (exit status " + std::to_string(WEXITSTATUS(status)) + ")"
                                     : " (signal " + std::to_string(WTERMSIG(status)) + ")";
            candidate.pid = -1;
            candidate.channel = UniqueFd();
            return Failure(why);
        }
        return Failure(stop(candidate, why));
    }
}

namespace {

// The value of `variable`, which is then removed: it is meant for this process alone. A program
// this one starts (one a file is opened with, and whatever that one starts later, Quorvane among
// them) would otherwise take some descriptor of its own for what the numbers named here.
std::optional<std::string> take_variable(std::string_view variable) {
    const std::string name(variable);
    const char* text = std::getenv(name.c_str());
    if (text == nullptr) return std::nullopt;
    std::string value = text;
    ::unsetenv(name.c_str());
    return value;
}

}  // namespace

std::optional<UniqueFd> take_handover(std::string_view variable) {
    const auto value = take_variable(variable);
    if (!value) return std::nullopt;
    const char* text = value->c_str();
    int fd = -1;
    const auto [end, error] = std::from_chars(text, text + value->size(), fd);
    if (error != std::errc() || *end != '\0' || fd < 0) return std::nullopt;
    // Only a socket is ours; a number inherited by some unrelated program is left alone.
    struct stat info {};
    if (fstat(fd, &info) != 0 || !S_ISSOCK(info.st_mode)) return std::nullopt;
    if (fcntl(fd, F_SETFD, FD_CLOEXEC) != 0) return std::nullopt;
    return UniqueFd(fd);
}

std::vector<int> inherited_descriptors(std::string_view variable) {
    const auto value = take_variable(variable);
    if (!value) return {};
    std::vector<int> fds;
    const char* const text = value->c_str();
    const char* const end = text + value->size();
    for (const char* at = text; at < end;) {
        int fd = -1;
        const auto [next, error] = std::from_chars(at, end, fd);
        if (error != std::errc() || fd < 0 || (next != end && *next != ',')) return {};
        fds.push_back(fd);
        at = next == end ? end : next + 1;
    }
    return fds;
}

bool confirm(const UniqueFd& channel) {
    const char said = kConfirmed;
    return send(channel.get(), &said, 1, MSG_NOSIGNAL) == 1;
}

}  // namespace quorvane_lib::framework::updater
