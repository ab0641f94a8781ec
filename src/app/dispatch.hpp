#pragma once

#include "framework/invocation.hpp"

namespace quorvane_lib::app {

// The application's command handler: recognises the wired commands by their exact name,
// decodes their arguments and answers each call once — at once for a sync command, when
// its task ends for a task command. Returns false for any other name, which the
// framework refuses as not found.
bool dispatch_command(framework::Invocation& invocation);

}  // namespace quorvane_lib::app
