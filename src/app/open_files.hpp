#pragma once

#include <sys/resource.h>

namespace quorvane_lib::app {

// Raises the soft limit on open files to the hard limit and answers the soft limit now in
// force. The usual desktop soft limit of 1024 is shared by the database, the web views'
// sockets and every connection to the asset server; the hard limit is there to be used.
rlim_t raise_open_file_limit();

}  // namespace quorvane_lib::app
