#pragma once

#include <functional>
#include <optional>
#include <string>

#include "framework/app.hpp"
#include "framework/arguments.hpp"
#include "framework/backend.hpp"
#include "framework/channel.hpp"
#include "framework/error.hpp"
#include "framework/grants.hpp"
#include "framework/window.hpp"

namespace quorvane_lib::framework {

// A page call that passed the gate, as the application's command handler receives it.
struct Invocation {
    AppHandle app;
    Window window;  // the calling window, as the backend knows it
    std::string command;
    Arguments args;  // the page's argument object, parsed once by the gate
    Responder responder;
};

// Returns true when it takes the call (and then answers it exactly once, now or
// later); false leaves it to the framework, which refuses it as not found.
using CommandHandler = std::function<bool(Invocation&)>;
using WindowEventHandler = std::function<void(const Window&, const WindowEvent&)>;
using SetupHook = std::function<Result<void>(const AppHandle&)>;


// The framework's text for an argument it cannot decode.
std::string invalid_args_text(std::string_view key, std::string_view command, std::string_view explanation);

}  // namespace quorvane_lib::framework
