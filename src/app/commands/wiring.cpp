/*
 * Registers every subsystem's commands in one registry by calling each subsystem's wire function
 * in turn.
 */
#include "app/boot.hpp"
#include "app/commands/registry.hpp"
#include "app/commands/window.hpp"
#include "app/startup.hpp"
#include "app/system.hpp"
#include "app/updates/updates.hpp"
#include "civitai/commands.hpp"
#include "jobs/commands.hpp"
#include "library/commands.hpp"
#include "maintenance/commands.hpp"
#include "settings/commands.hpp"
#include "window/carousel.hpp"

namespace quorvane_lib::app::commands {

// One line per subsystem that serves commands.
void wire_all(Registry& registry) {
    // A command whose subsystem has no call in this list is never added to this registry.
    boot::wire(registry);
    wire_window(registry);
    settings::commands::wire(registry);
    jobs::commands::wire(registry);
    library::commands::wire(registry);
    maintenance::commands::wire(registry);
    system::wire(registry);
    startup::wire(registry);
    civitai::commands::wire(registry);
    updates::wire(registry);
    window::carousel::wire(registry);
}

}  // namespace quorvane_lib::app::commands
