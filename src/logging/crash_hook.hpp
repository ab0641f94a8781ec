#pragma once

#include <string>

namespace quorvane_lib::logging {

class FileLogger;

// Logs "程序崩溃：{}" at Error (target quorvane_lib::logging) through `logger` for an uncaught
// C++ exception (std::terminate) and for SIGSEGV, SIGABRT, SIGBUS, SIGFPE and SIGILL on any
// thread, then hands over to whatever was installed before (handler or default action).
// Installed once; `logger` must live until the process ends.
void install_crash_hook(FileLogger& logger);

// What std::terminate is ending the process for: the current exception's type and message.
std::string describe_current_exception();

}  // namespace quorvane_lib::logging
