#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "error/result.hpp"
#include "framework/app.hpp"
#include "framework/updater/fetch.hpp"
#include "framework/updater/manifest.hpp"

namespace quorvane_lib::app::commands {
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

// Starts the newly installed program and ends this one. The start-up sequence
// registers the real one (it releases the single-instance socket first).
struct Restart {
    std::function<void(const std::filesystem::path& program)> run;
};

// Registers an empty PendingUpdate and these options (setup does this once).
void manage(const framework::AppHandle& app, UpdaterOptions options);

// What went wrong inside the updater: a refused signed version, or anything else.
struct UpdaterFailure {
    bool version_unverified = false;
    std::string text;
};
AppError update_error(const UpdaterFailure& failure);

Result<std::optional<UpdateInfo>> update_check(const framework::AppHandle& app);
Result<void> update_install(const framework::AppHandle& app);

void wire(commands::Registry& registry);

}  // namespace quorvane_lib::app::updates
