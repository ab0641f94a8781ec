#pragma once

#include "app/commands/registry.hpp"

namespace quorvane_lib::jobs::commands {

// Wires "jobs_cancel", "jobs_dismiss" and "jobs_snapshot" into the dispatcher; each
// works on the shared Jobs registry.
void wire(app::commands::Registry& registry);

}  // namespace quorvane_lib::jobs::commands
