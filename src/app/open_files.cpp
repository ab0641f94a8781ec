/*
 * Raises the process's soft limit on open files to its hard limit.
 */
#include "app/open_files.hpp"

namespace quorvane_lib::app {

rlim_t raise_open_file_limit() {
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) return 0;
    if (limit.rlim_cur < limit.rlim_max) {
        const rlim_t before = limit.rlim_cur;
        limit.rlim_cur = limit.rlim_max;
        // A refused raise answers the soft limit still in force; an unreadable limit answers 0.
        if (::setrlimit(RLIMIT_NOFILE, &limit) != 0) return before;
    }
    return limit.rlim_cur;
}

}  // namespace quorvane_lib::app
