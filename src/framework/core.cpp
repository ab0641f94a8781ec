/*
 * Core is the backend's host: it checks each page call against the grant table, parses its
 * arguments, and passes it to the framework's own page operations or to the application's command
 * handler, answering through the call's Responder. It keeps the list of open window labels under
 * windows_mutex_, reserving a label before the backend creates the window and dropping it when the
 * window is destroyed; when the last one goes, it asks to exit. Window events reach the EventHub
 * first (resize payloads, listener cleanup) and then the application's window-event handler. run()
 * holds the run-event handler only while the backend loop runs, so request_exit() consults it only
 * during that time.
 */
#include "framework/core.hpp"

#include <algorithm>

namespace quorvane_lib::framework {

// With no runtime in the parts, the process-wide runtime is used. events_ is built last, with its
// delivery thread already bound to the backend.
Core::Core(Parts parts)
    : backend_(std::move(parts.backend)),
      runtime_(parts.runtime ? parts.runtime : &framework::runtime()),
      grants_(std::move(parts.grants)),
      commands_(std::move(parts.commands)),
      window_events_(std::move(parts.window_events)),
      asset_scope_(std::move(parts.asset_scope)),
      events_(std::make_unique<EventHub>(*backend_)) {
    // Attached only once every member exists, so backend callbacks into page_call() or
    // window_event() find a complete core.
    backend_->attach(this);
}

Core::~Core() {
    // The hub's thread delivers through the backend, so it is drained and joined before the
    // backend is detached.
    events_.reset();
    backend_->attach(nullptr);
}

Result<Window> Core::create_window(WindowSpec spec) {
    // Refused before anything is reserved, so an empty label never enters windows_.
    if (spec.label.empty()) return failure("a window needs a label");
    // A copy is kept because `spec` is moved into the main-thread request below.
    std::string label = spec.label;
    {
        // Checked and reserved in one step: of two concurrent opens of one label, one wins.
        std::lock_guard lock(windows_mutex_);
        if (std::find(windows_.begin(), windows_.end(), label) != windows_.end()) {
            return failure("a window with label `" + label + "` already exists");
        }
        windows_.push_back(label);
    }
    auto created = on_main<void>([spec = std::move(spec)](Backend& backend) { return backend.create_window(spec); });
    // The backend failed: the reservation is released so the label can be tried again.
    if (!created) {
        std::lock_guard lock(windows_mutex_);
        std::erase(windows_, label);
        return tl::unexpected(created.error());
    }
    // shared_from_this() requires the Core to be owned by a shared_ptr; the Window keeps it alive.
    return Window(shared_from_this(), label);
}

bool Core::has_window(std::string_view label) const {
    std::lock_guard lock(windows_mutex_);
    return std::find(windows_.begin(), windows_.end(), label) != windows_.end();
}

std::vector<std::string> Core::window_labels() const {
    std::lock_guard lock(windows_mutex_);
    // A copy is returned, so the caller can walk it without holding the lock.
    return windows_;
}

void Core::page_call(PageCall call) {
    const auto& command = call.command;
    // The gate comes before parsing. A command missing from the table gets the not-found text; one
    // present but not granted to this window or origin gets the not-allowed text.
    switch (check_grant(grants_, command, call.caller.label, call.caller.app_origin)) {
        case GateVerdict::Unknown:
            call.responder.reject_text(not_found_text(command));
            return;
        case GateVerdict::NotAllowed:
            call.responder.reject_text(not_allowed_text(command));
            return;
        case GateVerdict::Allowed:
            break;
    }
    // Parsed once, strictly; the page is told what the parser found wrong.
    auto args = parse_arguments(call.args_json.empty() ? std::string_view("{}") : std::string_view(call.args_json));
    if (!args) {
        call.responder.reject_text("invalid args for command `" + command + "`: " + args.error());
        return;
    }
    // The framework's own operations have passed the same gate, but the application's handler
    // never sees them.
    if (std::find(std::begin(page_ops::all), std::end(page_ops::all), command) != std::end(page_ops::all)) {
        page_operation(call.caller.label, command, *args, call.responder);
        return;
    }
    // The Invocation holds a copy of the responder that shares this call, so a handler may answer
    // later from a task.
    Invocation invocation{AppHandle(shared_from_this()), Window(shared_from_this(), call.caller.label), command,
                          std::move(*args), call.responder};
    bool taken = false;
    try {
        // A missing handler, or one that returns false, means not found. A thrown message becomes
        // the rejection; if the handler had already answered, that rejection is ignored.
        taken = commands_ && commands_(invocation);
    } catch (const std::exception& error) {
        call.responder.reject_text(error.what());
        return;
    }
    if (!taken) call.responder.reject_text(not_found_text(command));
}

void Core::page_operation(const std::string& label, const std::string& command, const Arguments& arguments,
                          const Responder& responder) {
    const nlohmann::json& args = arguments.values;
    // The argument `key` when it is there and `fits`; otherwise the call is refused and this is
    // null. One holding a member named twice is refused like any other that does not decode.
    using Check = bool (nlohmann::json::*)() const noexcept;
    // Check is a pointer to a json type test, such as is_string. A key listed in `undecodable` is
    // refused with the parser's reason before its type is looked at.
    const auto argument = [&](const char* key, Check fits, std::string_view expected) -> const nlohmann::json* {
        if (auto why = arguments.undecodable.find(key); why != arguments.undecodable.end()) {
            responder.reject_text(invalid_args_text(key, command, why->second));
            return nullptr;
        }
        auto found = args.find(key);
        // For example, {"id": -1} fails is_number_unsigned and is refused with "expected a
        // listener id".
        if (found == args.end() || !((*found).*fits)()) {
            responder.reject_text(invalid_args_text(key, command, expected));
            return nullptr;
        }
        return &*found;
    };
    if (command == page_ops::listen) {
        const auto* event = argument("event", &nlohmann::json::is_string, "expected an event name");
        if (event == nullptr) return;
        const auto& name = event->get_ref<const std::string&>();
        // A string can still be refused here: "a b" fails because of the space.
        if (!valid_event_name(name)) {
            responder.reject_text(invalid_args_text("event", command, "invalid event name"));
            return;
        }
        // The listener id is resolved as JSON number text, e.g. "7".
        responder.resolve(std::to_string(events_->listen(label, name)));
    } else if (command == page_ops::unlisten) {
        const auto* id = argument("id", &nlohmann::json::is_number_unsigned, "expected a listener id");
        if (id == nullptr) return;
        // Resolves null whether or not a listener was removed; an unknown id or another window's
        // id changes nothing.
        events_->unlisten(label, id->get<std::uint64_t>());
        responder.resolve("null");
    } else if (command == page_ops::report_error) {
        const auto* message = argument("message", &nlohmann::json::is_string, "expected a text");
        if (message == nullptr) return;
        WindowEvent reported{WindowEventKind::PageError, std::nullopt, std::nullopt};
        reported.page_error = message->get<std::string>();
        // Passed on as a PageError window event. The page's call resolves even when the
        // application has no window-event handler.
        if (window_events_) window_events_(Window(shared_from_this(), label), reported);
        responder.resolve("null");
    } else if (command == page_ops::is_fullscreen) {
        // The fullscreen state is read on the main thread; a backend failure reaches the page as
        // its message.
        auto state = on_main<bool>([label](Backend& backend) { return backend.is_fullscreen(label); });
        if (state) {
            responder.resolve(*state ? "true" : "false");
        } else {
            responder.reject_text(state.error().message);
        }
    }
}

void Core::window_event(const std::string& label, const WindowEvent& event) {
    // Resizes are emitted only to the resized window. emit() fails only on a bad name or a closed
    // hub, so its result is dropped.
    if (event.kind == WindowEventKind::Resized && event.size) {
        nlohmann::json payload{{"width", event.size->width}, {"height", event.size->height}};
        (void)events_->emit(label, std::string(resized_event), payload.dump());
    }
    bool last_closed = false;
    if (event.kind == WindowEventKind::Destroyed) {
        {
            // The label is removed and emptiness checked in one locked step, so only the removal
            // that empties the list sees last_closed.
            std::lock_guard lock(windows_mutex_);
            std::erase(windows_, label);
            last_closed = windows_.empty();
        }
        events_->forget_window(label);
    }
    // The page that listened is gone; a page loaded again in its place listens anew.
    if (event.kind == WindowEventKind::PageEnded) events_->forget_window(label);
    // The handler runs after the bookkeeping, so has_window() already reports a destroyed window
    // as gone.
    if (window_events_) window_events_(Window(shared_from_this(), label), event);
    // Exit is requested last, outside the lock, once the handler has seen the Destroyed event.
    if (last_closed) request_exit(std::nullopt);
}

int Core::run(RunEventHandler handler) {
    {
        std::lock_guard lock(run_mutex_);
        run_events_ = std::move(handler);
    }
    // Blocks until the backend quits the loop.
    const int code = backend_->run_loop();
    RunEventHandler done;
    {
        std::lock_guard lock(run_mutex_);
        // Clearing the handler makes any request_exit() after the loop act as though run() had
        // never run.
        done = std::exchange(run_events_, nullptr);
    }
    if (done) done(AppHandle(shared_from_this()), RunEvent{RunEventKind::Exit, code});
    return code;
}

void Core::request_exit(std::optional<int> code) {
    RunEventHandler handler;
    {
        std::lock_guard lock(run_mutex_);
        // The handler is copied and called without the lock, so it may call back into the core.
        handler = run_events_;
    }
    // Outside run() (tests that drive the application without its loop) nobody is asked and
    // only an explicit code ends the loop.
    if (!handler) {
        if (code) backend_->quit(*code);
        return;
    }
    // A handler that returns true keeps the application running; otherwise the loop ends with the
    // given code, or 0.
    if (handler(AppHandle(shared_from_this()), RunEvent{RunEventKind::ExitRequested, code})) return;
    backend_->quit(code.value_or(0));
}

}  // namespace quorvane_lib::framework
