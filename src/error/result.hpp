#pragma once

#include <tl/expected.hpp>

#include "error/app_error.hpp"

namespace quorvane_lib {

using error::AppError;
using error::AppErrorCode;

// Every fallible operation returns its value or an AppError.
template <typename T>
using Result = tl::expected<T, AppError>;

// The failure side, for `return fail(...)` in a function returning Result<T>.
inline tl::unexpected<AppError> fail(AppError error) { return tl::unexpected<AppError>(std::move(error)); }
inline tl::unexpected<AppError> fail(AppErrorCode code, std::string message) {
    return tl::unexpected<AppError>(AppError(code, std::move(message)));
}

}  // namespace quorvane_lib
