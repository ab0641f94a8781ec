#include "app/boot.hpp"
#include "app/startup.hpp"
#include "app/system.hpp"
#include "app/updates/updates.hpp"
#include "app/window_commands.hpp"
#include "civitai/commands.hpp"
#include "command/registry.hpp"
#include "jobs/commands.hpp"
#include "library/commands.hpp"
#include "maintenance/commands.hpp"
#include "settings/commands.hpp"
#include "window/carousel.hpp"

// The registry asks for its commands here, where the program is composed: the vocabulary sits
// below the subsystems and knows none of them.
namespace quorvane_lib::command {

// One line per subsystem that serves commands.
void wire_all(Registry& registry) {
    app::boot::wire(registry);
    app::wire_window(registry);
    settings::commands::wire(registry);
    jobs::commands::wire(registry);
    library::commands::wire(registry);
    maintenance::commands::wire(registry);
    app::system::wire(registry);
    app::startup::wire(registry);
    civitai::commands::wire(registry);
    app::updates::wire(registry);
    window::carousel::wire(registry);
}

}  // namespace quorvane_lib::command
