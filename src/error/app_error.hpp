#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>
#include <system_error>

namespace quorvane_lib::error {

// The stored value of each code is part of the contract with the page; keep the order.
enum class AppErrorCode : std::uint8_t {
    InvalidInput = 0,
    NotFound = 1,
    Busy = 2,
    Database = 3,
    Io = 4,
    Network = 5,
    Platform = 6,
    Internal = 7,
};

// "invalidInput", "notFound", ... as the page receives them.
std::string_view wire_name(AppErrorCode code);
// "InvalidInput", "NotFound", ... for diagnostics.
std::string_view debug_name(AppErrorCode code);
std::ostream& operator<<(std::ostream& out, AppErrorCode code);

// The one error value of every fallible operation. The message is written in the
// language that was current when the error was made and is never translated later.
class AppError {
public:
    AppError(AppErrorCode code, std::string message) : code_(code), message_(std::move(message)) {}

    AppErrorCode code() const { return code_; }
    const std::string& message() const { return message_; }

    // The display form: the message alone.
    const std::string& display() const { return message_; }
    // AppError { code: Database, message: "…" }
    std::string debug() const;
    // {"code":"busy","message":"…"}: exactly these two members, in this order.
    std::string serialize() const;

    // The three foreign conversions. Each reads the current language once and
    // wraps the foreign error's own text in that language's sentence.
    static AppError from_database(std::string_view detail);
    static AppError from_io(std::string_view detail);
    // An operating-system error, spelled as the system spells it.
    static AppError from_io(const std::error_code& error);
    static AppError from_platform(std::string_view detail);

    friend bool operator==(const AppError&, const AppError&) = default;

private:
    AppErrorCode code_;
    std::string message_;
};

std::ostream& operator<<(std::ostream& out, const AppError& error);

}  // namespace quorvane_lib::error
