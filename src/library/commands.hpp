#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "command/registry.hpp"
#include "error/result.hpp"
#include "framework/app.hpp"
#include "library/records.hpp"

namespace quorvane_lib::library::commands {

// The media library's page commands. Each runs as a task and hands its database work
// to the blocking pool; a failure is answered as the AppError unchanged.

// "library_folders": every watched folder with its row count.
Result<std::vector<LibraryFolder>> library_folders(const framework::AppHandle& app);
// "library_add_folder": asks for a folder, stores it, grants it to the pages, tells them
// and starts a Scan. None when the dialog was cancelled.
Result<std::optional<LibraryFolder>> library_add_folder(const framework::AppHandle& app, std::string window = {});
// "library_remove_folder": stops a running Scan, removes the folder and its rows, tells
// the pages and starts a Scan over what remains.
Result<void> library_remove_folder(const framework::AppHandle& app, std::int64_t id);
// "library_page" and "library_random": catalogue reads.
Result<MediaPage> library_page(const framework::AppHandle& app, const MediaPageQuery& query);
Result<std::vector<MediaItem>> library_random(const framework::AppHandle& app, std::optional<MediaKind> kind,
                                              std::uint32_t limit);

// Wires the five commands above and "library_rescan" into the dispatcher.
void wire(command::Registry& registry);

}  // namespace quorvane_lib::library::commands
