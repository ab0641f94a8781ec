#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "error/result.hpp"
#include "framework/app.hpp"

namespace quorvane_lib::folder_picker {

// Shows the framework's folder dialog with `title`, belonging to the window labelled `parent`
// (none when empty), and waits for the answer on the blocking pool. None when the user
// cancelled; the path exactly as the dialog gave it (neither normalised nor checked: the
// callers do that).
Result<std::optional<std::filesystem::path>> choose_folder(const framework::AppHandle& app, std::string title,
                                                           std::string parent = {});

}  // namespace quorvane_lib::folder_picker
