#pragma once

#include <filesystem>

#include "error/result.hpp"

namespace quorvane_lib::logging {

// Opens the log file in `log_dir` and installs the file logger and the crash hook into the
// logging facade. Failing to open, measure or rotate the file is an Io error and installs
// nothing. When a logger is already installed, the file is still opened (and rotated when
// full), then dropped: the first logger and its hook stay.
Result<void> init(const std::filesystem::path& log_dir);

}  // namespace quorvane_lib::logging
