#include "app/dispatch.hpp"

#include <exception>
#include <future>
#include <memory>

#include "command/registry.hpp"
#include "command/table.hpp"
#include "blocking/blocking.hpp"

namespace quorvane_lib::app {

namespace {

using command::Answer;

void respond(const framework::Responder& responder, Answer answer) {
    if (answer) {
        responder.resolve(std::move(*answer).dump());
    } else {
        responder.reject(answer.error().json);
    }
}

// Decodes the arguments and runs the operation. An operation must not throw; one that
// does still answers, so the page is never left waiting.
Answer run(const command::Operation& operation, const framework::Invocation& invocation) {
    command::Call call(invocation.app, invocation.window, invocation.command, invocation.args);
    try {
        return operation(call);
    } catch (...) {
        return tl::unexpected(command::rejection(blocking::detail::task_ended(std::current_exception())));
    }
}

}  // namespace

bool dispatch_command(framework::Invocation& invocation) {
    auto spec = command::find_command(invocation.command);
    if (!spec) return false;
    const command::Operation* operation = command::registry().find(spec->name);
    if (operation == nullptr) return false;  // not wired in this build: unknown, like any other name

    if (spec->mode == command::Mode::Sync) {
        respond(invocation.responder, run(*operation, invocation));
        return true;
    }
    // Task: decoding happens in the task too, so even a refusal arrives asynchronously.
    auto task = std::make_shared<framework::Invocation>(invocation);
    bool spawned = invocation.app.runtime().spawn([task, operation] { respond(task->responder, run(*operation, *task)); });
    if (!spawned) {
        // The runtime has stopped: the same answer as a task it dropped.
        auto dropped = std::make_exception_ptr(std::future_error(std::future_errc::broken_promise));
        respond(invocation.responder, tl::unexpected(command::rejection(blocking::detail::task_ended(dropped))));
    }
    return true;
}

}  // namespace quorvane_lib::app
