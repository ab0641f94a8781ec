#pragma once

#include <fmt/format.h>

#include <cstdint>
#include <memory>
#include <string_view>

namespace quorvane_lib::logging {

// Levels in decreasing severity; Off disables every record.
enum class Level : std::uint8_t { Off = 0, Error = 1, Warn = 2, Info = 3, Debug = 4, Trace = 5 };

std::string_view level_name(Level level);  // "ERROR", "WARN", "INFO", "DEBUG", "TRACE"

struct Record {
    Level level;
    std::string_view target;  // the module path of the code that logs, e.g. "quorvane_lib::db::migrations"
    std::string_view message;
};

// What the facade forwards records to. Exactly one can be installed per process.
class Logger {
public:
    virtual ~Logger() = default;
    virtual bool enabled(Level level, std::string_view target) const = 0;
    virtual void log(const Record& record) = 0;
    virtual void flush() = 0;
};

// Installs the process's logger. Returns false, and leaves the installed one in place,
// when a logger is already installed. The logger then lives until the process ends.
bool set_logger(std::unique_ptr<Logger> logger);
Logger* installed_logger();

// The facade's maximum level: records above it are not even formatted. Starts at Off.
void set_max_level(Level level);
Level max_level();

// Sends one record through the facade. Before a logger is installed it goes nowhere.
void log(Level level, std::string_view target, std::string_view message);

inline bool would_log(Level level) {
    return static_cast<std::uint8_t>(level) <= static_cast<std::uint8_t>(max_level()) && level != Level::Off;
}

template <typename... Args>
void logf(Level level, std::string_view target, fmt::format_string<Args...> format, Args&&... args) {
    if (!would_log(level)) return;
    log(level, target, fmt::format(format, std::forward<Args>(args)...));
}

template <typename... Args>
void error(std::string_view target, fmt::format_string<Args...> format, Args&&... args) {
    logf(Level::Error, target, format, std::forward<Args>(args)...);
}
template <typename... Args>
void warn(std::string_view target, fmt::format_string<Args...> format, Args&&... args) {
    logf(Level::Warn, target, format, std::forward<Args>(args)...);
}
template <typename... Args>
void info(std::string_view target, fmt::format_string<Args...> format, Args&&... args) {
    logf(Level::Info, target, format, std::forward<Args>(args)...);
}
template <typename... Args>
void debug(std::string_view target, fmt::format_string<Args...> format, Args&&... args) {
    logf(Level::Debug, target, format, std::forward<Args>(args)...);
}

}  // namespace quorvane_lib::logging
