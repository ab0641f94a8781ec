/*
 * Holds the process-wide logger and maximum level. log() drops a record when the level check or
 * the installed logger's own filter rejects it, or when no logger is installed yet.
 */
#include <atomic>

#include "logging/log.hpp"

namespace quorvane_lib::logging {

namespace {

// Installed once and never freed: threads may log until the very end of the process.
std::atomic<Logger*> g_logger{nullptr};
// Starts at Off, so nothing passes the level check until set_max_level is called.
std::atomic<std::uint8_t> g_max_level{static_cast<std::uint8_t>(Level::Off)};

}  // namespace

std::string_view level_name(Level level) {
    switch (level) {
        case Level::Error: return "ERROR";
        case Level::Warn: return "WARN";
        case Level::Info: return "INFO";
        case Level::Debug: return "DEBUG";
        case Level::Trace: return "TRACE";
        // Off falls through to the shared "OFF" return, as does any value outside the enum.
        case Level::Off: break;
    }
    return "OFF";
}

bool set_logger(std::unique_ptr<Logger> logger) {
    Logger* expected = nullptr;
    // Only the first install wins. On a later call, false is returned and the caller's logger is
    // freed along with its unique_ptr; ownership is released only after the exchange succeeds.
    if (!g_logger.compare_exchange_strong(expected, logger.get(), std::memory_order_acq_rel)) return false;
    logger.release();
    return true;
}

Logger* installed_logger() { return g_logger.load(std::memory_order_acquire); }

void set_max_level(Level level) { g_max_level.store(static_cast<std::uint8_t>(level), std::memory_order_relaxed); }

Level max_level() { return static_cast<Level>(g_max_level.load(std::memory_order_relaxed)); }

void log(Level level, std::string_view target, std::string_view message) {
    if (!would_log(level)) return;
    Logger* logger = installed_logger();
    if (logger == nullptr || !logger->enabled(level, target)) return;
    logger->log(Record{level, target, message});
}

}  // namespace quorvane_lib::logging
