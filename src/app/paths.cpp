/*
 * Finds and creates the program's data and log folders under the XDG base folders. Environment
 * carries two lookups, one for a variable and one for the account's home folder; of_process binds
 * them to the real process. resolve_app_dirs derives both paths, falling back to the home folder,
 * and AppDirs::create makes both folders before an AppDirs is built.
 */
#include "app/paths.hpp"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <system_error>
#include <vector>

#include "config/identity.hpp"

namespace quorvane_lib::app::paths {

namespace fs = std::filesystem;

namespace {

// Only a non-empty absolute path counts; an empty or relative value is treated as unset.
bool usable(const std::optional<std::string>& value) { return value && !value->empty() && value->front() == '/'; }

Result<fs::path> home_folder(const Environment& environment) {
    if (auto home = environment.variable("HOME"); usable(home)) return fs::path(*home);
    // HOME wins; the password database is asked only when HOME is unset or not absolute.
    if (auto home = environment.account_home(); usable(home)) return fs::path(*home);
    return fail(AppError::from_platform("no home folder could be found"));
}

// An XDG base folder: the variable when it holds an absolute path, else the home folder
// joined with the default.
Result<fs::path> base_folder(const Environment& environment, const char* variable, const char* default_below_home) {
    if (auto value = environment.variable(variable); usable(value)) return fs::path(*value);
    auto home = home_folder(environment);
    if (!home) return fail(std::move(home.error()));
    return *home / default_below_home;
}

Result<void> create_folder(const fs::path& folder) {
    std::error_code error;
    fs::create_directories(folder, error);
    // The extra is_directory check turns a path left in place as something other than a folder,
    // with no error reported, into not_a_directory.
    if (!error && !fs::is_directory(folder, error) && !error) {
        error = std::make_error_code(std::errc::not_a_directory);
    }
    if (error) return fail(AppError::from_io(error));
    return {};
}

std::optional<std::string> process_variable(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr) return std::nullopt;
    return std::string(value);
}

std::optional<std::string> process_account_home() {
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf gives no positive size when there is no fixed bound, so 16 KiB is used instead.
    std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16'384);
    passwd entry{};
    passwd* found = nullptr;
    // A failed call, or no entry for this user, gives none.
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr ||
        found->pw_dir == nullptr) {
        return std::nullopt;
    }
    return std::string(found->pw_dir);
}

}  // namespace

Result<AppDirs> AppDirs::create(fs::path data_dir, fs::path log_dir) {
    if (auto created = create_folder(data_dir); !created) return fail(std::move(created.error()));
    if (auto created = create_folder(log_dir); !created) return fail(std::move(created.error()));
    return AppDirs(std::move(data_dir), std::move(log_dir));
}

Environment Environment::of_process() { return Environment{&process_variable, &process_account_home}; }

Result<AppDirs> resolve_app_dirs(const Environment& environment) {
    const fs::path identifier(config::kIdentifier);
    auto data = base_folder(environment, "XDG_DATA_HOME", ".local/share");
    if (!data) return fail(std::move(data.error()));
    auto state = base_folder(environment, "XDG_STATE_HOME", ".local/state");
    if (!state) return fail(std::move(state.error()));
    // For example, with XDG_DATA_HOME and XDG_STATE_HOME unset and HOME=/home/u, data goes to
    // /home/u/.local/share/kIdentifier and logs to /home/u/.local/state/kIdentifier/logs.
    return AppDirs::create(*data / identifier, *state / identifier / "logs");
}

Result<AppDirs> resolve_app_dirs() { return resolve_app_dirs(Environment::of_process()); }

}  // namespace quorvane_lib::app::paths
