#pragma once

#include <exception>
#include <string>
#include <type_traits>
#include <utility>

#include "error/result.hpp"
#include "framework/runtime.hpp"

namespace quorvane_lib::blocking {

namespace detail {
template <typename T>
struct Unwrap {
    using type = T;
};
template <typename T>
struct Unwrap<Result<T>> {
    using type = T;
};

// Internal with the current language's err_background_task around the runtime's
// description of what ended the task.
AppError task_ended(std::exception_ptr failure);
}  // namespace detail

// Runs `work` on the runtime's blocking pool and waits for it. A task worker that waits
// here is replaced for the time being, so other tasks keep running. Yields the
// closure's value; a closure returning Result<T> passes its error through unchanged;
// a closure that throws, or that the runtime drops, yields Internal.
template <typename F>
auto run(F&& work) -> Result<typename detail::Unwrap<std::invoke_result_t<std::decay_t<F>&>>::type> {
    using R = std::invoke_result_t<std::decay_t<F>&>;
    framework::Runtime* runtime = framework::Runtime::current();
    if (runtime == nullptr) runtime = &framework::runtime();
    auto future = runtime->blocking(std::decay_t<F>(std::forward<F>(work)));
    framework::Runtime::WaitScope waiting;
    try {
        if constexpr (std::is_void_v<R>) {
            future.get();
            return {};
        } else {
            return future.get();
        }
    } catch (...) {
        return fail(detail::task_ended(std::current_exception()));
    }
}

}  // namespace quorvane_lib::blocking
