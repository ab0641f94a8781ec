#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include "error/result.hpp"
#include "logging/log.hpp"

namespace quorvane_lib::logging {

// The source of "now" for time stamps; tests put a fixed time here.
using Clock = std::chrono::system_clock::time_point (*)();

// A UTC time stamp such as "2026-03-03T09:05:07.042Z", built without allocating so the
// crash hook can use it inside a signal handler. Times before 1970 read as the epoch.
struct Timestamp {
    char text[32];
    std::size_t size;
    std::string_view view() const { return {text, size}; }
};
Timestamp make_timestamp(std::chrono::system_clock::time_point time) noexcept;

// One record as a line of the log file: "{time} {LEVEL:<5} {target}: {message}\n".
std::string format_line(std::chrono::system_clock::time_point time, const Record& record);

// The program's own targets are "quorvane_lib" and everything below "quorvane_lib::".
bool is_own_target(std::string_view target);

// Appends records to "quorvane.log" in the log directory and moves the file aside to
// "quorvane.old.log" before a line would take it past the limit. Every line goes to the
// operating system at once; nothing is buffered in the process.
class FileLogger final : public Logger {
public:
    static constexpr std::uint64_t kLimit = 5'242'880;
    static constexpr std::string_view kFileName = "quorvane.log";
    static constexpr std::string_view kOldFileName = "quorvane.old.log";

    // Opens (creating) the log file, rotating it at once when it is already at the limit.
    static Result<std::unique_ptr<FileLogger>> open(const std::filesystem::path& directory,
                                                    std::uint64_t limit = kLimit, Clock clock = nullptr);
    ~FileLogger() override;
    FileLogger(const FileLogger&) = delete;
    FileLogger& operator=(const FileLogger&) = delete;

    bool enabled(Level level, std::string_view target) const override;
    void log(const Record& record) override;
    void flush() override;

    std::chrono::system_clock::time_point now() const { return clock_(); }

    // The crash hook's way in. It must work from a signal handler on a thread that may be
    // inside log() already, holding the lock: then waiting would hang the dying process.
    void write_crash_line(std::string_view line) noexcept;

private:
    FileLogger(std::string path, std::string old_path, int fd, std::uint64_t written, std::uint64_t limit,
               Clock clock);

    // Both need mutex_ held by the calling thread.
    void append_locked(std::string_view line) noexcept;
    int rotate_locked() noexcept;  // 0 or the errno of the failed step

    class Hold;

    const std::string path_;      // kept as text so rotation allocates nothing
    const std::string old_path_;
    const std::uint64_t limit_;
    const Clock clock_;

    std::mutex mutex_;
    std::atomic<std::thread::id> owner_{};  // the thread inside mutex_, for the crash hook
    std::atomic<int> fd_;                   // replaced under mutex_; atomic so the crash hook may read it
    std::uint64_t written_;                 // guarded by mutex_
};

}  // namespace quorvane_lib::logging
