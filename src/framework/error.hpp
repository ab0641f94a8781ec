#pragma once

#include <string>
#include <utility>

#include <tl/expected.hpp>

namespace quorvane_lib::framework {

// The framework's own failure: a text in the framework's words (English, never
// translated). Callers above the framework turn it into their own error value.
struct Error {
    std::string message;

    const std::string& display() const { return message; }
    friend bool operator==(const Error&, const Error&) = default;
};

template <typename T>
using Result = tl::expected<T, Error>;

inline tl::unexpected<Error> failure(std::string message) { return tl::unexpected<Error>(Error{std::move(message)}); }

}  // namespace quorvane_lib::framework
