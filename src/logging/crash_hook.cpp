#include "logging/crash_hook.hpp"

#include <cxxabi.h>
#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <string_view>
#include <typeinfo>

#include "logging/file_logger.hpp"
#include "logging/log.hpp"

namespace quorvane_lib::logging {

namespace {

constexpr std::string_view kTarget = "quorvane_lib::logging";
constexpr std::string_view kPrefix = "程序崩溃：";

struct FatalSignal {
    int number;
    std::string_view name;
};
constexpr FatalSignal kFatalSignals[] = {
    {SIGSEGV, "SIGSEGV"}, {SIGABRT, "SIGABRT"}, {SIGBUS, "SIGBUS"}, {SIGFPE, "SIGFPE"}, {SIGILL, "SIGILL"},
};

FileLogger* g_logger = nullptr;
std::terminate_handler g_previous_terminate = nullptr;
struct sigaction g_previous_actions[std::size(kFatalSignals)];

// std::terminate ends in abort(), which raises SIGABRT on the same thread: that crash has
// already been logged once.
thread_local bool t_crash_logged = false;

// A fixed buffer for building the crash line inside a signal handler, where nothing may allocate.
class FixedText {
public:
    void append(std::string_view text) noexcept {
        const std::size_t n = std::min(text.size(), sizeof(buffer_) - size_);
        std::memcpy(buffer_ + size_, text.data(), n);
        size_ += n;
    }
    void append_hex(std::uintptr_t value) noexcept {
        char digits[2 * sizeof(value)];
        for (std::size_t i = 0; i < sizeof(digits); ++i) {
            digits[sizeof(digits) - 1 - i] = "0123456789abcdef"[value & 0xf];
            value >>= 4;
        }
        append("0x");
        append({digits, sizeof(digits)});
    }
    // Ends the text with a line feed, cutting the last byte when the buffer is full.
    void end_line() noexcept {
        if (size_ > 0 && buffer_[size_ - 1] == '\n') return;
        if (size_ == sizeof(buffer_)) --size_;
        buffer_[size_++] = '\n';
    }
    std::string_view view() const noexcept { return {buffer_, size_}; }

private:
    char buffer_[512];
    std::size_t size_ = 0;
};

// The calling thread's name, read through prctl because that is safe inside a signal handler.
void append_thread_name(FixedText& text) noexcept {
    char name[17] = {};
    if (::prctl(PR_GET_NAME, name, 0, 0, 0) != 0) name[0] = '\0';
    text.append("thread '");
    text.append(name);
    text.append("'");
}

void write_crash(std::string_view description) noexcept {
    if (g_logger == nullptr || max_level() == Level::Off) return;
    FixedText line;
    line.append(make_timestamp(g_logger->now()).view());
    line.append(" ");
    line.append(level_name(Level::Error));
    line.append(" ");
    line.append(kTarget);
    line.append(": ");
    line.append(kPrefix);
    line.append(description);
    line.end_line();
    g_logger->write_crash_line(line.view());
}

void on_terminate() {
    if (!t_crash_logged) {
        t_crash_logged = true;
        if (g_logger != nullptr && max_level() != Level::Off) {
            FixedText thread;
            append_thread_name(thread);
            try {
                // Not in a signal handler here, so the description may be as long as it needs.
                const std::string line =
                    fmt::format("{} {:<5} {}: {}{} {}\n", make_timestamp(g_logger->now()).view(),
                                level_name(Level::Error), kTarget, kPrefix, thread.view(), describe_current_exception());
                g_logger->write_crash_line(line);
            } catch (...) {
                // Out of memory, most likely: say what can be said without allocating.
                thread.append(" panicked with an uncaught exception");
                write_crash(thread.view());
            }
        }
    }
    if (g_previous_terminate != nullptr) g_previous_terminate();
    std::abort();
}

void on_fatal_signal(int number, siginfo_t* info, void*) {
    const int saved_errno = errno;
    std::size_t index = 0;
    while (index < std::size(kFatalSignals) && kFatalSignals[index].number != number) ++index;
    if (index == std::size(kFatalSignals)) return;

    if (!t_crash_logged) {
        t_crash_logged = true;
        FixedText description;
        append_thread_name(description);
        description.append(" received fatal signal ");
        description.append(kFatalSignals[index].name);
        if (number != SIGABRT && info != nullptr) {
            description.append(" at address ");
            description.append_hex(reinterpret_cast<std::uintptr_t>(info->si_addr));
        }
        write_crash(description.view());
    }

    // Put back what was there before and send the signal again: it is blocked while this
    // handler runs, so it arrives right after we return, to the previous handler or to the
    // default action (a fault re-executes the faulting instruction and ends up there too).
    ::sigaction(number, &g_previous_actions[index], nullptr);
    ::raise(number);
    errno = saved_errno;
}

// A stack overflow leaves no room to run the handler on the faulting stack.
void install_alternate_stack() {
    stack_t current{};
    if (::sigaltstack(nullptr, &current) == 0 && (current.ss_flags & SS_DISABLE) == 0) return;
    const std::size_t size = std::max<std::size_t>(64 * 1024, static_cast<std::size_t>(SIGSTKSZ));
    stack_t stack{};
    stack.ss_sp = std::malloc(size);  // lives until the process ends
    if (stack.ss_sp == nullptr) return;
    stack.ss_size = size;
    ::sigaltstack(&stack, nullptr);
}

}  // namespace

std::string describe_current_exception() {
    const std::exception_ptr current = std::current_exception();
    if (!current) return "terminate called without an active exception";
    std::string type = "unknown";
    if (const std::type_info* info = abi::__cxa_current_exception_type(); info != nullptr) {
        int status = 0;
        std::unique_ptr<char, void (*)(void*)> demangled(abi::__cxa_demangle(info->name(), nullptr, nullptr, &status),
                                                        std::free);
        type = status == 0 && demangled ? demangled.get() : info->name();
    }
    try {
        std::rethrow_exception(current);
    } catch (const std::exception& error) {
        return fmt::format("panicked with an uncaught exception of type {}: {}", type, error.what());
    } catch (...) {
    }
    return fmt::format("panicked with an uncaught exception of type {}", type);
}

void install_crash_hook(FileLogger& logger) {
    g_logger = &logger;
    g_previous_terminate = std::set_terminate(&on_terminate);
    install_alternate_stack();
    struct sigaction action {};
    action.sa_sigaction = &on_fatal_signal;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    for (std::size_t i = 0; i < std::size(kFatalSignals); ++i) {
        ::sigaction(kFatalSignals[i].number, &action, &g_previous_actions[i]);
    }
}

}  // namespace quorvane_lib::logging
