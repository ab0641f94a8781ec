#pragma once

// The other user a test makes files, sockets and processes of: nobody. Only root can act as
// another user, so tests that need one ask first. Header-only.

#include <sys/types.h>
#include <unistd.h>

namespace quorvane_test {

inline constexpr uid_t kNobody = 65534;

inline bool can_be_another_user() {
    return ::geteuid() == 0;
}

}  // namespace quorvane_test
