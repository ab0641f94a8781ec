#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "error/result.hpp"

namespace quorvane_lib::paths {

// The program's two per-user folders: the data folder (the catalogue database lives there)
// and the log folder. Both exist once the value has been made.
class AppDirs {
public:
    // Creates both folders with their missing parents (an existing folder is fine), the data
    // folder first; if that fails, the log folder is not attempted. Failures are Io.
    static Result<AppDirs> create(std::filesystem::path data_dir, std::filesystem::path log_dir);

    const std::filesystem::path& data_dir() const { return data_dir_; }
    const std::filesystem::path& log_dir() const { return log_dir_; }

private:
    AppDirs(std::filesystem::path data_dir, std::filesystem::path log_dir)
        : data_dir_(std::move(data_dir)), log_dir_(std::move(log_dir)) {}

    std::filesystem::path data_dir_;
    std::filesystem::path log_dir_;
};

// What the folders are found from.
struct Environment {
    // One environment variable; nothing when it is unset.
    std::function<std::optional<std::string>(const char* name)> variable;
    // The user's home folder from the account database, used when HOME is unusable.
    std::function<std::optional<std::string>()> account_home;

    static Environment of_process();
};

// Finds the folders by the XDG base-directory rules and creates them:
//   data: $XDG_DATA_HOME/com.quorvane          (default ~/.local/share/com.quorvane)
//   logs: $XDG_STATE_HOME/com.quorvane/logs    (default ~/.local/state/com.quorvane/logs)
// An XDG value that is empty or not absolute is ignored. Without a home folder where one is
// needed the result is a Platform error.
Result<AppDirs> resolve_app_dirs(const Environment& environment);
// Where the data folder and the home folder are, without creating anything.
Result<std::filesystem::path> data_dir_location(const Environment& environment);
// $XDG_DATA_HOME (default ~/.local/share): the user's data home, which other programs share.
Result<std::filesystem::path> data_home_location(const Environment& environment);
// $XDG_STATE_HOME/com.quorvane (default ~/.local/state/com.quorvane), the log folder's parent.
Result<std::filesystem::path> state_dir_location(const Environment& environment);
Result<std::filesystem::path> home_location(const Environment& environment);
Result<AppDirs> resolve_app_dirs();

// HOME when it is an absolute path, else the account's home folder; Platform without one.
Result<std::filesystem::path> home_folder(const Environment& environment);

// The user's Pictures folder: XDG_PICTURES_DIR of the user-dirs.dirs file in the XDG
// configuration folder, else ~/Pictures when the file names none. It need not exist.
Result<std::filesystem::path> pictures_folder(const Environment& environment);

}  // namespace quorvane_lib::paths
