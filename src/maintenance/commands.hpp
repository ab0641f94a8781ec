#pragma once

#include <string>

#include "command/registry.hpp"
#include "error/result.hpp"
#include "framework/app.hpp"

namespace quorvane_lib::maintenance::commands {

// "maintenance_find_duplicates": starts the FindDuplicates job (Busy while a job runs).
Result<void> find_duplicates(const framework::AppHandle& app);

// "maintenance_repair_extensions": starts the RepairExtensions job.
Result<void> repair_extensions(const framework::AppHandle& app);

// "maintenance_move_duplicates": takes the groups of the last duplicate search, asks for
// the target folder and starts the MoveDuplicates job. False when the dialog was cancelled.
Result<bool> move_duplicates(const framework::AppHandle& app, std::string window = {});

void wire(command::Registry& registry);

}  // namespace quorvane_lib::maintenance::commands
