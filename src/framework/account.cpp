/*
 * Looks up the real user id's home folder in the user database with the reentrant getpwuid_r, so
 * HOME in the environment plays no part.
 */
#include "framework/account.hpp"

#include <pwd.h>
#include <unistd.h>

#include <vector>

namespace quorvane_lib::framework {

std::optional<std::string> account_home() {
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf returns -1 when the system sets no limit; a fixed buffer is used then.
    std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16'384);
    passwd entry{};
    passwd* found = nullptr;
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr ||
        found->pw_dir == nullptr) {
        return std::nullopt;
    }
    return std::string(found->pw_dir);
}

}  // namespace quorvane_lib::framework
