/*
 * Turns whatever ended a blocking-pool task into an Internal error whose text is the current
 * language's background-task message around a short description of the cause.
 */
#include "blocking/blocking.hpp"

#include <future>

#include "i18n/locale.hpp"
#include "i18n/messages.hpp"

namespace quorvane_lib::blocking::detail {

AppError task_ended(std::exception_ptr failure) {
    std::string description;
    try {
        std::rethrow_exception(failure);
    } catch (const std::future_error& error) {
        // A broken promise means the runtime dropped the task before it set a value, so it reads
        // as cancelled rather than as a failure.
        description = error.code() == std::future_errc::broken_promise ? "task was cancelled" : error.what();
    } catch (const std::exception& error) {
        description = std::string("task panicked: ") + error.what();
    } catch (...) {
        description = "task panicked with a value that is not an exception";
    }
    return AppError(AppErrorCode::Internal, i18n::current().err_background_task(description));
}

}  // namespace quorvane_lib::blocking::detail
