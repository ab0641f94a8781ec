#include "logging/file_logger.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <system_error>
#include <utility>

namespace quorvane_lib::logging {

namespace {

std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) {
    const std::uint64_t sum = a + b;
    return sum < a ? UINT64_MAX : sum;
}

// The child process started later (keep-awake) must not inherit the log file.
int open_for_append(const char* path) noexcept {
    int fd;
    do {
        fd = ::open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

// Hands every byte to the system, going on after interrupted and partial writes.
bool write_all(int fd, std::string_view data) noexcept {
    while (!data.empty()) {
        const ssize_t n = ::write(fd, data.data(), data.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (n == 0) return false;
        data.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

void put_digits(char*& out, std::uint64_t value, int width) noexcept {
    char digits[20];
    int count = 0;
    do {
        digits[count++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0);
    for (int i = count; i < width; ++i) *out++ = '0';
    while (count > 0) *out++ = digits[--count];
}

AppError io_error(int error) { return AppError::from_io(std::error_code(error, std::system_category())); }

std::chrono::system_clock::time_point system_now() { return std::chrono::system_clock::now(); }

}  // namespace

Timestamp make_timestamp(std::chrono::system_clock::time_point time) noexcept {
    using namespace std::chrono;
    const auto since_epoch = time.time_since_epoch();
    std::uint64_t seconds = 0;
    std::uint64_t nanos = 0;
    if (since_epoch.count() > 0) {
        const auto whole = duration_cast<std::chrono::seconds>(since_epoch);
        seconds = static_cast<std::uint64_t>(whole.count());
        nanos = static_cast<std::uint64_t>(duration_cast<nanoseconds>(since_epoch - whole).count());
    }
    const std::uint64_t days = seconds / 86'400;
    const std::uint64_t of_day = seconds % 86'400;

    // Proleptic Gregorian civil date from a day count, on 400-year eras.
    const std::uint64_t z = days + 719'468;
    const std::uint64_t era = z / 146'097;
    const std::uint64_t doe = z % 146'097;
    const std::uint64_t yoe = (doe - doe / 1'460 + doe / 36'524 - doe / 146'096) / 365;
    std::uint64_t year = yoe + era * 400;
    const std::uint64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const std::uint64_t mp = (5 * doy + 2) / 153;
    const std::uint64_t day = doy - (153 * mp + 2) / 5 + 1;
    const std::uint64_t month = mp < 10 ? mp + 3 : mp - 9;
    if (month <= 2) year += 1;

    Timestamp stamp{};
    char* out = stamp.text;
    put_digits(out, year, 4);
    *out++ = '-';
    put_digits(out, month, 2);
    *out++ = '-';
    put_digits(out, day, 2);
    *out++ = 'T';
    put_digits(out, of_day / 3'600, 2);
    *out++ = ':';
    put_digits(out, of_day % 3'600 / 60, 2);
    *out++ = ':';
    put_digits(out, of_day % 60, 2);
    *out++ = '.';
    put_digits(out, nanos / 1'000'000, 3);
    *out++ = 'Z';
    stamp.size = static_cast<std::size_t>(out - stamp.text);
    return stamp;
}

std::string format_line(std::chrono::system_clock::time_point time, const Record& record) {
    return fmt::format("{} {:<5} {}: {}\n", make_timestamp(time).view(), level_name(record.level), record.target,
                       record.message);
}

bool is_own_target(std::string_view target) {
    constexpr std::string_view kOwn = "quorvane_lib";
    if (!target.starts_with(kOwn)) return false;
    const std::string_view rest = target.substr(kOwn.size());
    return rest.empty() || rest.starts_with("::");
}

// Takes mutex_ and marks the owning thread for the crash hook.
class FileLogger::Hold {
public:
    explicit Hold(FileLogger& logger) : logger_(logger) {
        logger_.mutex_.lock();
        logger_.owner_.store(std::this_thread::get_id(), std::memory_order_relaxed);
    }
    // For a lock taken by try_lock.
    Hold(FileLogger& logger, std::adopt_lock_t) : logger_(logger) {
        logger_.owner_.store(std::this_thread::get_id(), std::memory_order_relaxed);
    }
    ~Hold() {
        logger_.owner_.store(std::thread::id(), std::memory_order_relaxed);
        logger_.mutex_.unlock();
    }
    Hold(const Hold&) = delete;
    Hold& operator=(const Hold&) = delete;

private:
    FileLogger& logger_;
};

FileLogger::FileLogger(std::string path, std::string old_path, int fd, std::uint64_t written, std::uint64_t limit,
                       Clock clock)
    : path_(std::move(path)),
      old_path_(std::move(old_path)),
      limit_(limit),
      clock_(clock != nullptr ? clock : &system_now),
      fd_(fd),
      written_(written) {}

FileLogger::~FileLogger() { ::close(fd_.load(std::memory_order_relaxed)); }

Result<std::unique_ptr<FileLogger>> FileLogger::open(const std::filesystem::path& directory, std::uint64_t limit,
                                                     Clock clock) {
    std::string path = (directory / kFileName).string();
    std::string old_path = (directory / kOldFileName).string();
    const int fd = open_for_append(path.c_str());
    if (fd < 0) return fail(io_error(errno));
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        const int error = errno;
        ::close(fd);
        return fail(io_error(error));
    }
    const auto size = static_cast<std::uint64_t>(info.st_size);
    std::unique_ptr<FileLogger> logger(new FileLogger(std::move(path), std::move(old_path), fd, size, limit, clock));
    if (size >= limit) {
        Hold hold(*logger);
        if (const int error = logger->rotate_locked(); error != 0) return fail(io_error(error));
    }
    return logger;
}

bool FileLogger::enabled(Level level, std::string_view target) const {
    switch (level) {
        case Level::Error:
        case Level::Warn: return true;
        case Level::Info: return is_own_target(target);
        default: return false;
    }
}

void FileLogger::log(const Record& record) {
    if (!enabled(record.level, record.target)) return;
    const std::string line = format_line(clock_(), record);
    Hold hold(*this);
    append_locked(line);
}

void FileLogger::flush() { Hold hold(*this); }

void FileLogger::append_locked(std::string_view line) noexcept {
    if (written_ != 0 && saturating_add(written_, line.size()) > limit_) {
        if (rotate_locked() != 0) return;  // the line is dropped; the next one tries again
    }
    if (!write_all(fd_.load(std::memory_order_relaxed), line)) return;
    written_ = saturating_add(written_, line.size());
}

int FileLogger::rotate_locked() noexcept {
    // A missing "quorvane.log" means an earlier rotation renamed it but could not reopen:
    // the move is already done, so go on and reopen instead of failing forever.
    if (::rename(path_.c_str(), old_path_.c_str()) != 0 && errno != ENOENT) return errno;
    const int fd = open_for_append(path_.c_str());
    if (fd < 0) return errno;  // the old handle stays in use
    ::close(fd_.exchange(fd, std::memory_order_relaxed));
    written_ = 0;
    return 0;
}

void FileLogger::write_crash_line(std::string_view line) noexcept {
    if (owner_.load(std::memory_order_relaxed) == std::this_thread::get_id()) {
        // This thread crashed inside its own write: the lock can never be had and the file
        // state may be half-changed, so append directly, on a line of its own.
        write_all(fd_.load(std::memory_order_relaxed), "\n");
        write_all(fd_.load(std::memory_order_relaxed), line);
        return;
    }
    // Another thread may hold the lock for a moment, or may itself be stuck or dead while
    // holding it; wait briefly, then write regardless: the crash line matters more.
    for (int attempt = 0; attempt < 1000; ++attempt) {
        if (mutex_.try_lock()) {
            Hold hold(*this, std::adopt_lock);
            append_locked(line);
            return;
        }
        const timespec pause{0, 1'000'000};
        ::nanosleep(&pause, nullptr);
    }
    write_all(fd_.load(std::memory_order_relaxed), line);
}

}  // namespace quorvane_lib::logging
