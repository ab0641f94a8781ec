/*
 * Lists each command's name and mode in one static constexpr array and looks names up in it.
 * Registry::add uses find_command, so only names listed here can be wired.
 */
#include "command/table.hpp"

#include <algorithm>

namespace quorvane_lib::command {

const std::array<CommandSpec, 29>& command_table() {
    // The names are kept alphabetical, though find_command scans them in order and does not rely
    // on that. A 30th entry fails to compile until both this size and the header's are raised.
    static constexpr std::array<CommandSpec, 29> table{{
        {"app_boot", Mode::Task},
        {"app_open_data_dir", Mode::Sync},
        {"carousel_open", Mode::Task},
        {"civitai_choose_favorites_dir", Mode::Task},
        {"civitai_favorites_dir", Mode::Sync},
        {"civitai_images", Mode::Task},
        {"civitai_open_favorites_dir", Mode::Sync},
        {"civitai_set_favorite", Mode::Task},
        {"jobs_cancel", Mode::Sync},
        {"jobs_dismiss", Mode::Sync},
        {"jobs_snapshot", Mode::Sync},
        {"library_add_folder", Mode::Task},
        {"library_folders", Mode::Task},
        {"library_page", Mode::Task},
        {"library_random", Mode::Task},
        {"library_remove_folder", Mode::Task},
        {"library_rescan", Mode::Sync},
        {"maintenance_find_duplicates", Mode::Sync},
        {"maintenance_move_duplicates", Mode::Task},
        {"maintenance_repair_extensions", Mode::Sync},
        {"media_copy_path", Mode::Task},
        {"media_open", Mode::Task},
        {"media_reveal", Mode::Task},
        {"settings_update", Mode::Task},
        {"startup_set_launch_at_login", Mode::Sync},
        {"startup_state", Mode::Sync},
        {"update_check", Mode::Task},
        {"update_install", Mode::Task},
        {"window_set_fullscreen", Mode::Sync},
    }};
    return table;
}

std::optional<CommandSpec> find_command(std::string_view name) {
    const auto& table = command_table();
    // The entry is returned as a copy; its string_view points into the static literals, so it
    // stays valid after the call.
    auto found = std::find_if(table.begin(), table.end(), [&](const CommandSpec& spec) { return spec.name == name; });
    if (found == table.end()) return std::nullopt;
    return *found;
}

}  // namespace quorvane_lib::command
