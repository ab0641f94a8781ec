#pragma once

#include "command/registry.hpp"

namespace quorvane_lib::jobs::commands {

// Wires "jobs_cancel", "jobs_dismiss" and "jobs_snapshot" into the dispatcher; each
// works on the shared Jobs registry.
void wire(command::Registry& registry);

}  // namespace quorvane_lib::jobs::commands
