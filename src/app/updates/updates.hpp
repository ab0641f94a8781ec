#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>
#include <tl/expected.hpp>

#include "error/result.hpp"
#include "framework/app.hpp"
#include "framework/updater/fetch.hpp"
#include "framework/updater/manifest.hpp"

namespace quorvane_lib::command {
class Registry;
}

namespace quorvane_lib::app::updates {

// The reply of "update_check" when a newer release exists.
struct UpdateInfo {
    std::string version;
    std::string current_version;
    std::optional<std::string> notes;
};
nlohmann::ordered_json to_json(const UpdateInfo& info);

// The payload of "update-progress".
struct UpdateProgress {
    std::uint64_t downloaded = 0;
    std::optional<std::uint64_t> total;
};
nlohmann::ordered_json to_json(const UpdateProgress& progress);

// The release the last successful check found, waiting for "update_install".
class PendingUpdate {
public:
    void replace(std::optional<framework::updater::Release> release);
    std::optional<framework::updater::Release> take();

private:
    std::mutex mutex_;
    std::optional<framework::updater::Release> release_;  // guarded by mutex_
};

// How this program reaches its release feed and where it is installed. The program
// uses `from_configuration()`; tests point it at a loopback server and a temporary
// installation.
struct UpdaterOptions {
    std::vector<std::string> endpoints;
    std::string public_key;  // minisign key file text, or its base64
    std::string target = "linux";
    std::string arch = "x86_64";
    std::string current_version;
    std::filesystem::path installation;  // the folder the package replaces
    std::filesystem::path program;       // the program inside it, relative
    framework::updater::FetchOptions fetch;

    static UpdaterOptions from_configuration();
};

// Names the hand-over socket of a program started by its predecessor after an update.
inline constexpr std::string_view kHandoverVariable = "QUORVANE_UPDATE_HANDOVER_FD";

// How long a newly installed program has, beyond its settle time, to say that it runs before the
// previous version is put back. Start-up opens the database and the first window: seconds, even
// on a slow disk.
inline constexpr std::chrono::seconds kConfirmLimit{30};

// How an installed update takes over. `hand_over` starts the newly installed program and
// waits until it says that it runs; on failure the new program is gone and this one goes on
// as the running instance. `finish` then ends this program. The start-up sequence registers
// the real one (it passes the single-instance name on to the new program, and keeps it when that
// one does not come up).
struct Restart {
    std::function<tl::expected<void, std::string>(const std::filesystem::path& program)> hand_over;
    std::function<void()> finish;
};

// Registered by the start-up of a program that an update started and that took the name over:
// the program that waits on it may still need the previous version.
struct StartedByUpdate {};

// Registers an empty PendingUpdate and these options (setup does this once), and removes
// what an interrupted update left beside the installation, unless this program was itself
// just started by an update that may still need the previous version.
void manage(const framework::AppHandle& app, UpdaterOptions options);

// What went wrong inside the updater: a refused signed version, a build without a feed, or
// anything else.
struct UpdaterFailure {
    bool version_unverified = false;
    std::string text;
    bool no_feed = false;
};
AppError update_error(const UpdaterFailure& failure);

Result<std::optional<UpdateInfo>> update_check(const framework::AppHandle& app);
Result<void> update_install(const framework::AppHandle& app);

void wire(command::Registry& registry);

}  // namespace quorvane_lib::app::updates
