#pragma once

// The other user a test makes files, sockets and processes of: nobody. Only root can act as
// another user, so tests that need one ask first. Header-only.

#include <grp.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>

namespace quorvane_test {

inline constexpr uid_t kNobody = 65534;

inline bool can_be_another_user() {
    return ::geteuid() == 0;
}

// Whether `check` answered true in a child process that became `user` first; false as well when
// the child could not become that user. The child is a copy of this process with one thread.
inline bool true_as(uid_t user, const std::function<bool()>& check) {
    const pid_t child = ::fork();
    if (child == 0) {
        if (::setgroups(0, nullptr) != 0 || ::setresgid(user, user, user) != 0 || ::setresuid(user, user, user) != 0)
            ::_exit(2);
        ::_exit(check() ? 0 : 1);
    }
    int status = 0;
    return child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace quorvane_test
