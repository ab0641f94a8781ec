/*
 * Finds the per-user folders from an Environment, which is a pair of function objects for variable
 * lookup and the account's home, so callers can supply their own. The home folder comes from HOME,
 * else from the account. XDG base folders use their variable when it is absolute, else home plus a
 * default. The Pictures folder is read from user-dirs.dirs, and AppDirs::create makes the data and
 * log folders.
 */
#include "paths/paths.hpp"

#include <cstdlib>
#include <fstream>
#include <string_view>
#include <system_error>

#include "config/identity.hpp"
#include "framework/account.hpp"

namespace quorvane_lib::paths {

namespace fs = std::filesystem;

namespace {

// Unset, empty and relative values all fail, so XDG_DATA_HOME="data" falls back just as if it were
// unset.
bool usable(const std::optional<std::string>& value) { return value && !value->empty() && value->front() == '/'; }

// An XDG base folder: the variable when it holds an absolute path, else the home folder
// joined with the default.
Result<fs::path> base_folder(const Environment& environment, const char* variable, const char* default_below_home) {
    // Home is looked up only when the variable is unusable, so an absolute XDG value works even
    // without any home folder.
    if (auto value = environment.variable(variable); usable(value)) return fs::path(*value);
    auto home = home_folder(environment);
    if (!home) return fail(std::move(home.error()));
    return *home / default_below_home;
}

Result<void> create_folder(const fs::path& folder) {
    std::error_code error;
    fs::create_directories(folder, error);
    // The is_directory check makes a name held by a non-directory fail with not_a_directory; if
    // that check itself errors, its own error is reported instead.
    if (!error && !fs::is_directory(folder, error) && !error) {
        error = std::make_error_code(std::errc::not_a_directory);
    }
    if (error) return fail(AppError::from_io(error));
    return {};
}

// getenv's pointer may be invalidated by later changes to the environment, so the value is copied
// into a string.
std::optional<std::string> process_variable(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr) return std::nullopt;
    return std::string(value);
}

// The value of one XDG_*_DIR line of user-dirs.dirs: a quoted "$HOME/…" or absolute
// path, backslash escaping the next character. None for any other line.
std::optional<fs::path> user_dir_value(std::string_view line, std::string_view key, const fs::path& home) {
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
    if (line.substr(0, key.size()) != key) return std::nullopt;
    line.remove_prefix(key.size());
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
    if (line.empty() || line.front() != '=') return std::nullopt;
    line.remove_prefix(1);
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
    if (line.empty() || line.front() != '"') return std::nullopt;
    line.remove_prefix(1);
    std::string value;
    bool relative_to_home = false;
    // Example with home /home/u: XDG_PICTURES_DIR="$HOME/Bilder" drops $HOME, collects "/Bilder"
    // up to the closing quote, strips the leading slash and gives /home/u/Bilder.
    if (line.substr(0, 5) == "$HOME") {
        line.remove_prefix(5);
        relative_to_home = true;
        // Only '/' or the closing quote may follow $HOME, so "$HOMEDIR/x" is rejected.
        if (!line.empty() && line.front() != '/' && line.front() != '"') return std::nullopt;
    } else if (line.empty() || line.front() != '/') {
        return std::nullopt;
    }
    bool closed = false;
    while (!line.empty()) {
        char c = line.front();
        line.remove_prefix(1);
        if (c == '"') {
            closed = true;
            break;
        }
        // A backslash makes the next character literal, so \" stays in the value instead of
        // closing it; a trailing lone backslash is kept.
        if (c == '\\' && !line.empty()) {
            c = line.front();
            line.remove_prefix(1);
        }
        value += c;
    }
    if (!closed) return std::nullopt;
    if (!relative_to_home) return fs::path(value);
    while (!value.empty() && value.front() == '/') value.erase(0, 1);
    return value.empty() ? home : home / value;
}

}  // namespace

Result<fs::path> home_folder(const Environment& environment) {
    // HOME is preferred to the account database even when they differ.
    if (auto home = environment.variable("HOME"); usable(home)) return fs::path(*home);
    if (auto home = environment.account_home(); usable(home)) return fs::path(*home);
    return fail(AppError::from_platform("no home folder could be found"));
}

Result<fs::path> pictures_folder(const Environment& environment) {
    auto home = home_folder(environment);
    if (!home) return fail(std::move(home.error()));
    auto config = base_folder(environment, "XDG_CONFIG_HOME", ".config");
    if (!config) return fail(std::move(config.error()));
    std::optional<fs::path> configured;
    // A missing or unreadable file leaves the stream failed, so the loop never runs and the
    // default is used.
    std::ifstream file(*config / "user-dirs.dirs");
    for (std::string line; std::getline(file, line);) {
        // The last line that names the folder wins, as in the tool that writes the file.
        if (auto value = user_dir_value(line, "XDG_PICTURES_DIR", *home)) configured = std::move(value);
    }
    // The fallback joins home itself, not the XDG configuration folder.
    return configured ? *configured : *home / "Pictures";
}

Result<AppDirs> AppDirs::create(fs::path data_dir, fs::path log_dir) {
    if (auto created = create_folder(data_dir); !created) return fail(std::move(created.error()));
    if (auto created = create_folder(log_dir); !created) return fail(std::move(created.error()));
    return AppDirs(std::move(data_dir), std::move(log_dir));
}

Environment Environment::of_process() { return Environment{&process_variable, &framework::account_home}; }

Result<AppDirs> resolve_app_dirs(const Environment& environment) {
    const fs::path identifier(config::kIdentifier);
    auto data = base_folder(environment, "XDG_DATA_HOME", ".local/share");
    if (!data) return fail(std::move(data.error()));
    auto state = base_folder(environment, "XDG_STATE_HOME", ".local/state");
    if (!state) return fail(std::move(state.error()));
    // With XDG_DATA_HOME and XDG_STATE_HOME unset and home /home/u, data is
    // /home/u/.local/share/<identifier> and logs /home/u/.local/state/<identifier>/logs.
    return AppDirs::create(*data / identifier, *state / identifier / "logs");
}

Result<fs::path> data_home_location(const Environment& environment) {
    return base_folder(environment, "XDG_DATA_HOME", ".local/share");
}

Result<fs::path> data_dir_location(const Environment& environment) {
    auto data = data_home_location(environment);
    if (!data) return fail(std::move(data.error()));
    return *data / fs::path(config::kIdentifier);
}

Result<fs::path> state_dir_location(const Environment& environment) {
    auto state = base_folder(environment, "XDG_STATE_HOME", ".local/state");
    if (!state) return fail(std::move(state.error()));
    return *state / fs::path(config::kIdentifier);
}

Result<fs::path> home_location(const Environment& environment) { return home_folder(environment); }

Result<AppDirs> resolve_app_dirs() { return resolve_app_dirs(Environment::of_process()); }

}  // namespace quorvane_lib::paths
