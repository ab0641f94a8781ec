#pragma once

namespace quorvane_lib {

/// The program: the shared start-up on the real toolkit, then its main loop. Returns the process's
/// exit status (0 after a quit or a hand-over to the running program, 101 when the application
/// context cannot be built, another non-zero status when start-up failed).
int run(int argc, char** argv);

}  // namespace quorvane_lib
