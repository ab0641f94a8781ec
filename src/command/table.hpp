#pragma once

#include <array>
#include <optional>
#include <string_view>

namespace quorvane_lib::command {

// Sync commands are answered on the thread that delivers the call (the main thread);
// task commands run on the runtime's task workers and answer when they finish.
enum class Mode { Sync, Task };

struct CommandSpec {
    std::string_view name;
    Mode mode;
};

// The program's 29 commands, by name, with their modes.
const std::array<CommandSpec, 29>& command_table();
// Exact, case-sensitive look-up.
std::optional<CommandSpec> find_command(std::string_view name);

}  // namespace quorvane_lib::command
