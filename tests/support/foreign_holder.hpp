#pragma once

// A process of another user holding a single-instance socket: it takes the holder's lock file,
// binds the socket, becomes `uid` and listens, then answers "ok" to every connection and reports
// how many bytes each one sent. Only root can be another user: `can_be_another_user()` says whether
// the test can run. Header-only.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <optional>
#include <string>

#include "support/another_user.hpp"

namespace quorvane_test {

class ForeignHolder {
public:
    // Starts the holder at `socket` (its folder must exist); running() says whether it came up.
    explicit ForeignHolder(const std::string& socket, uid_t uid = kNobody) {
        const std::string lock = socket + ".lock";
        int ready[2];
        if (::pipe(ready) != 0 || ::pipe(report_) != 0) return;
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, socket.c_str(), sizeof address.sun_path - 1);
        pid_ = ::fork();
        if (pid_ == 0) {
            // Only plain system calls between fork and exit.
            const int lock_fd = ::open(lock.c_str(), O_RDWR | O_CREAT, 0600);
            const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
            ::unlink(socket.c_str());
            if (lock_fd < 0 || ::flock(lock_fd, LOCK_EX) != 0 || listener < 0 ||
                ::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
                ::setresgid(uid, uid, uid) != 0 || ::setresuid(uid, uid, uid) != 0 || ::listen(listener, 8) != 0)
                ::_exit(1);
            (void)!::write(ready[1], "r", 1);
            for (;;) {
                const int connection = ::accept(listener, nullptr, nullptr);
                if (connection < 0) continue;
                std::uint64_t received = 0;
                char buffer[4096];
                for (;;) {
                    pollfd one{connection, POLLIN, 0};
                    if (::poll(&one, 1, 5000) <= 0) break;
                    const ssize_t n = ::read(connection, buffer, sizeof buffer);
                    if (n <= 0) break;
                    received += static_cast<std::uint64_t>(n);
                }
                (void)!::write(connection, "ok", 2);
                ::close(connection);
                (void)!::write(report_[1], &received, sizeof received);
            }
        }
        ::close(ready[1]);
        ::close(report_[1]);
        char byte = 0;
        running_ = pid_ > 0 && ::read(ready[0], &byte, 1) == 1;
        ::close(ready[0]);
    }
    ~ForeignHolder() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        ::close(report_[0]);
    }
    ForeignHolder(const ForeignHolder&) = delete;
    ForeignHolder& operator=(const ForeignHolder&) = delete;

    bool running() const { return running_; }
    // The byte count of the next connection that ended, waiting up to `ms`; none when none ended.
    std::optional<std::uint64_t> next_connection(int ms) {
        pollfd one{report_[0], POLLIN, 0};
        std::uint64_t received = 0;
        if (::poll(&one, 1, ms) <= 0 || ::read(report_[0], &received, sizeof received) != sizeof received)
            return std::nullopt;
        return received;
    }

private:
    pid_t pid_ = -1;
    int report_[2] = {-1, -1};
    bool running_ = false;
};

}  // namespace quorvane_test
