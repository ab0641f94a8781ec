/*
 * Opens the log file and, only if its logger becomes the installed one, enables Debug records, the
 * crash hook and GLib routing.
 */
#include "logging/init.hpp"

#include "logging/crash_hook.hpp"
#include "logging/file_logger.hpp"
#include "logging/glib_messages.hpp"
#include "logging/log.hpp"

namespace quorvane_lib::logging {

Result<void> init(const std::filesystem::path& log_dir) {
    auto opened = FileLogger::open(log_dir);
    if (!opened) return fail(std::move(opened.error()));
    FileLogger& logger = **opened;
    // A refused logger is already destroyed, so this returns before the reference above is used.
    if (!set_logger(std::move(*opened))) return {};
    set_max_level(Level::Debug);
    install_crash_hook(logger);
    route_glib_messages();
    return {};
}

}  // namespace quorvane_lib::logging
