/*
 * Resolves the per-window grant table that decides which window label may call which command. Each
 * capability lists "allow-…" permissions. resolve walks the capabilities in order, gives every
 * label the framework's page operations, and adds a grant for each command-table entry whose
 * allow_permission form the capability lists. command_grant_table builds this once and returns the
 * same table on every later call.
 */
#include "config/permissions.hpp"

#include <algorithm>
#include <vector>

#include "command/table.hpp"
#include "framework/channel.hpp"

namespace quorvane_lib::config {

namespace {

struct Capability {
    std::string_view label;
    std::vector<std::string> permissions;  // "allow-…" of program commands
};

// "main" gets the permission of every table command, made by the same conversion resolve compares
// with, so a newly added command reaches it with no list edit.
std::vector<std::string> all_commands() {
    std::vector<std::string> permissions;
    for (const auto& spec : command::command_table()) permissions.push_back(allow_permission(spec.name));
    return permissions;
}

// In label order, so each command's grants come out as "carousel", "desktop", "main".
std::vector<Capability> capabilities() {
    return {
        {"carousel", {"allow-app-boot", "allow-library-random", "allow-window-set-fullscreen"}},
        {"desktop", {"allow-app-boot", "allow-library-random"}},
        {"main", all_commands()},
    };
}

framework::GrantTable resolve() {
    framework::GrantTable table;
    for (const auto& capability : capabilities()) {
        auto grant = framework::Grant{{std::string(capability.label)}, {}, true};
        // Every window gets the framework's page operations (its default set).
        for (auto op : framework::page_ops::all) table[std::string(op)].push_back(grant);
        for (const auto& spec : command::command_table()) {
            const auto& granted = capability.permissions;
            // Matching goes through the converted name, so "library_random" matches
            // "allow-library-random". A listed permission that names no command is never matched
            // and grants nothing.
            if (std::find(granted.begin(), granted.end(), allow_permission(spec.name)) != granted.end()) {
                table[std::string(spec.name)].push_back(grant);
            }
        }
    }
    return table;
}

}  // namespace

std::string allow_permission(std::string_view command) {
    std::string permission = "allow-" + std::string(command);
    // Only underscores change: "app_boot" becomes "allow-app-boot", and hyphens already present
    // stay as they are.
    std::replace(permission.begin(), permission.end(), '_', '-');
    return permission;
}

const framework::GrantTable& command_grant_table() {
    // A function-local static is built on the first call only, and concurrent first callers wait
    // for that one construction.
    static const framework::GrantTable table = resolve();
    return table;
}

}  // namespace quorvane_lib::config
