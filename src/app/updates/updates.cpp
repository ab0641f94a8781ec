#include "app/updates/updates.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "command/registry.hpp"
#include "blocking/blocking.hpp"
#include "config/identity.hpp"
#include "config/updater.hpp"
#include "framework/unique_fd.hpp"
#include "framework/updater/install.hpp"
#include "framework/updater/minisign.hpp"
#include "i18n/locale.hpp"
#include "i18n/messages.hpp"
#include "logging/log.hpp"
#include "text/utf8.hpp"

namespace quorvane_lib::app::updates {
namespace {

namespace fs = std::filesystem;
namespace updater = framework::updater;
constexpr std::string_view kTarget = "quorvane_lib::app::updates";
constexpr std::size_t kManifestLimit = 1 << 20;
// The installation is the program with the page inside it, its desktop entry and icons: about
// 1 MiB packed (2.4 MiB unpacked). A quarter GiB leaves room for growth two hundred times over,
// and refuses a feed that would fill the user's disk long before it does.
constexpr std::uint64_t kPackageLimit = std::uint64_t{256} << 20;

using Failure = tl::unexpected<UpdaterFailure>;
template <typename T>
using Attempt = tl::expected<T, UpdaterFailure>;

Failure failure(std::string text) { return Failure(UpdaterFailure{false, std::move(text)}); }

std::string replace_all(std::string text, std::string_view from, std::string_view to) {
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
    return text;
}

// The placeholders may also stand percent-encoded in the address.
std::string endpoint_url(std::string url, const UpdaterOptions& options) {
    const std::pair<std::string_view, const std::string&> values[] = {
        {"current_version", options.current_version}, {"target", options.target}, {"arch", options.arch}};
    for (const auto& [name, value] : values) {
        url = replace_all(std::move(url), "{{" + std::string(name) + "}}", value);
        url = replace_all(std::move(url), "%7B%7B" + std::string(name) + "%7D%7D", value);
        url = replace_all(std::move(url), "%7b%7b" + std::string(name) + "%7d%7d", value);
    }
    return replace_all(std::move(url), "{{bundle_type}}", "tar.gz");
}

// Asks each endpoint in turn; the first that answers decides. None means no update.
Attempt<std::optional<updater::Release>> check(const UpdaterOptions& options) {
    auto current = updater::parse_version(options.current_version);
    if (!current) return failure("the running version `" + options.current_version + "` is not a semantic version");
    if (options.endpoints.empty() || options.public_key.empty()) {
        return Failure(UpdaterFailure{false, "this build has no update feed", true});
    }
    std::string last_error = "no update endpoint answered";
    for (const auto& endpoint : options.endpoints) {
        auto response = updater::get_text(endpoint_url(endpoint, options), "application/json", options.fetch,
                                          kManifestLimit);
        if (!response) {
            logging::error(kTarget, "failed to check for updates: {}", response.error());
            last_error = response.error();
            continue;
        }
        if (response->status == 204) return std::optional<updater::Release>();
        if (response->status < 200 || response->status > 299) {
            last_error = "the update server answered " + std::to_string(response->status);
            logging::error(kTarget, "failed to check for updates: {}", last_error);
            continue;
        }
        auto release = updater::parse_manifest(response->body, options.target + "-" + options.arch);
        if (!release) {
            logging::error(kTarget, "failed to deserialize update response: {}", release.error());
            last_error = release.error();
            continue;
        }
        if (updater::compare(release->version, *current) != std::strong_ordering::greater) {
            return std::optional<updater::Release>();
        }
        return std::optional<updater::Release>(std::move(*release));
    }
    return failure(last_error);
}

// The downloaded package, under the one name beside the installation that a later start
// clears when this update is interrupted; removed again when the install is over.
class PackageFile {
public:
    explicit PackageFile(fs::path path) : path_(std::move(path)) {
        unlink(path_.c_str());
        fd_ = framework::UniqueFd(open(path_.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    }
    PackageFile(const PackageFile&) = delete;
    PackageFile& operator=(const PackageFile&) = delete;
    ~PackageFile() {
        if (fd_.get() >= 0) unlink(path_.c_str());
    }
    int fd() const { return fd_.get(); }

private:
    fs::path path_;
    framework::UniqueFd fd_;
};

// The installation is swapped out as a whole, so it must be a folder of Quorvane's own: only
// bin/ with the program and share/ with the desktop entry and icons. A program installed into
// a shared prefix (/usr, /usr/local, ~/.local) would otherwise take everything beside it along.
Attempt<void> check_dedicated(const UpdaterOptions& options) {
    const auto only = [](const fs::path& folder, std::initializer_list<std::string_view> allowed) {
        std::error_code error;
        for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
            const std::string name = it->path().filename().string();
            if (std::find(allowed.begin(), allowed.end(), name) == allowed.end()) return false;
        }
        return !error;
    };
    // A program copied in by hand may have no share/ yet: that folder holds nothing of anyone's.
    const auto share = options.installation / "share";
    std::error_code ignored;
    const bool share_missing = fs::symlink_status(share, ignored).type() == fs::file_type::not_found;
    const std::string program = options.program.filename().string();
    if (options.program.parent_path() != "bin" || !only(options.installation, {"bin", "share"}) ||
        !only(options.installation / "bin", {program}) ||
        (!share_missing && !only(share, {"applications", "icons"}))) {
        return failure("the installation folder " + options.installation.string() +
                       " holds more than this program, so it is not replaced");
    }
    return {};
}

Attempt<updater::Installed> download_and_install(const framework::AppHandle& app, const UpdaterOptions& options,
                                                 const updater::Release& release) {
    auto key = updater::minisign::parse_public_key(options.public_key);
    if (!key) return failure(key.error());
    auto signature = updater::minisign::parse_signature(release.signature);
    if (!signature) return failure(signature.error());
    // A folder the user cannot write (a system-wide install) is refused before any download.
    if (auto writable = updater::check_replaceable(options.installation); !writable) return failure(writable.error());
    if (auto dedicated = check_dedicated(options); !dedicated) return tl::unexpected(dedicated.error());
    if (release.url.rfind("https://", 0) != 0) {
        logging::warn(kTarget, "the update download URL {} does not use the `https` protocol", release.url);
    }

    // Beside the installation, on its file system; never the whole package in memory.
    PackageFile package(updater::UpdatePlaces::beside(options.installation).package);
    if (package.fd() < 0) return failure("making a file for the package failed: " + std::string(std::strerror(errno)));
    auto downloaded = updater::download(
        release.url, "application/octet-stream", options.fetch, package.fd(),
        [&app](std::uint64_t got, std::optional<std::uint64_t> total) {
            (void)app.emit("update-progress", to_json(UpdateProgress{got, total}));
        },
        kPackageLimit);
    if (!downloaded) return failure(downloaded.error());
    logging::info(kTarget, "更新下载完成，开始安装");

    // Nothing is unpacked before the signature and its version hold.
    auto trusted = updater::minisign::verify_file(*key, *signature, package.fd());
    if (!trusted) return failure(trusted.error());
    const std::string signed_version = updater::minisign::signed_version(*trusted);
    if (signed_version.empty()) {
        return Failure(UpdaterFailure{true, "the signature names no version"});
    }
    if (signed_version != release.version_text) {
        return Failure(UpdaterFailure{true, "the signature was made for version " + signed_version +
                                                ", the release is " + release.version_text});
    }
    auto installed = updater::install_archive(package.fd(), options.installation, options.program);
    if (!installed) return failure(installed.error());
    return std::move(*installed);
}

// The new program did not come up: the previous version goes back in place, and this
// program, which never stopped, goes on as that version.
AppError roll_back(const UpdaterOptions& options, const updater::Release& release, const updater::Installed& installed,
                   const std::string& why) {
    if (auto back = updater::roll_back(installed); !back) {
        // The new version stays installed: saying that the previous one was kept would be untrue.
        logging::error(kTarget, "恢复旧版本失败：{}", back.error());
        return AppError(AppErrorCode::Network,
                        i18n::current().err_update("version " + release.version_text +
                                                   " is installed but did not start (" + why + "), and version " +
                                                   options.current_version + " could not be put back: " + back.error()));
    }
    logging::warn(kTarget, "更新到 {} 版本失败，已保留 {} 版本：{}", release.version_text, options.current_version, why);
    return AppError(AppErrorCode::Network,
                    i18n::current().err_update_rolled_back(release.version_text, options.current_version));
}

}  // namespace

nlohmann::ordered_json to_json(const UpdateInfo& info) {
    nlohmann::ordered_json json;
    json["version"] = info.version;
    json["currentVersion"] = info.current_version;
    json["notes"] = info.notes ? nlohmann::ordered_json(*info.notes) : nlohmann::ordered_json(nullptr);
    return json;
}

nlohmann::ordered_json to_json(const UpdateProgress& progress) {
    nlohmann::ordered_json json;
    json["downloaded"] = progress.downloaded;
    json["total"] = progress.total ? nlohmann::ordered_json(*progress.total) : nlohmann::ordered_json(nullptr);
    return json;
}

void PendingUpdate::replace(std::optional<framework::updater::Release> release) {
    std::lock_guard lock(mutex_);
    release_ = std::move(release);
}

std::optional<framework::updater::Release> PendingUpdate::take() {
    std::lock_guard lock(mutex_);
    auto taken = std::move(release_);
    release_.reset();
    return taken;
}

UpdaterOptions UpdaterOptions::from_configuration() {
    UpdaterOptions options;
    // A build given no feed has none; a check then says so instead of failing to connect.
    if (!config::updater_endpoint().empty()) options.endpoints = {std::string(config::updater_endpoint())};
    options.public_key = std::string(config::updater_public_key());
    options.current_version = std::string(config::kVersion);
    options.fetch.user_agent = "quorvane-updater/" + options.current_version;
    options.fetch.limit = std::chrono::seconds(20);
    // The program lives in <installation>/bin/.
    std::error_code error;
    fs::path self = fs::read_symlink("/proc/self/exe", error);
    if (!error) options.installation = self.parent_path().parent_path();
    options.program = fs::path("bin") / self.filename();
    return options;
}

void manage(const framework::AppHandle& app, UpdaterOptions options) {
    // A program started by an update leaves the previous version for the program that waits
    // on it; any other start finds only what an interrupted update left behind.
    if (!options.installation.empty() && app.try_state<StartedByUpdate>() == nullptr) {
        updater::remove_leftovers(options.installation);
    }
    app.manage_new<PendingUpdate>();
    app.manage_new<UpdaterOptions>(std::move(options));
}

AppError update_error(const UpdaterFailure& failure) {
    const auto& messages = i18n::current();
    if (failure.no_feed) return AppError(AppErrorCode::Network, std::string(messages.update_no_feed()));
    if (failure.version_unverified) {
        logging::warn(kTarget, "拒绝安装更新：{}", failure.text);
        return AppError(AppErrorCode::Network, std::string(messages.update_version_unverified()));
    }
    return AppError(AppErrorCode::Network, messages.err_update(failure.text));
}

Result<std::optional<UpdateInfo>> update_check(const framework::AppHandle& app) {
    const UpdaterOptions options = app.state<UpdaterOptions>();
    auto found = blocking::run([options] { return check(options); });
    if (!found) return fail(found.error());
    if (!*found) return fail(update_error(found->error()));
    std::optional<updater::Release> release = std::move(**found);
    std::optional<UpdateInfo> info;
    if (release) {
        info = UpdateInfo{release->version_text, options.current_version, std::nullopt};
        if (release->notes && !text::utf8::trim_white_space(*release->notes).empty()) info->notes = release->notes;
    }
    app.state<PendingUpdate>().replace(std::move(release));
    return info;
}

Result<void> update_install(const framework::AppHandle& app) {
    auto release = app.state<PendingUpdate>().take();
    if (!release) {
        return fail(AppErrorCode::InvalidInput, std::string(i18n::current().no_pending_update()));
    }
    const UpdaterOptions options = app.state<UpdaterOptions>();
    // Held until the new version runs or the previous one is back, so that no other start clears
    // the previous version as a leftover meanwhile, and no second update runs beside this one.
    // Where no lock can be made nothing can be installed either, which the install says itself.
    auto lock = updater::UpdateLock::try_take(options.installation);
    if (!lock && lock.error() == updater::UpdateLock::Refusal::Busy) {
        return fail(update_error(UpdaterFailure{false, "another update of this installation is under way"}));
    }
    auto installed = blocking::run([app, options, release = *release] {
        return download_and_install(app, options, release);
    });
    if (!installed) return fail(installed.error());
    if (!*installed) return fail(update_error(installed->error()));
    logging::info(kTarget, "更新已安装，重启应用");
    auto* restart = app.try_state<Restart>();
    const fs::path program = options.installation / options.program;
    auto handed = blocking::run([restart, program]() -> tl::expected<void, std::string> {
        if (restart == nullptr || !restart->hand_over) return {};
        return restart->hand_over(program);
    });
    if (!handed) return fail(roll_back(options, *release, **installed, handed.error().message()));
    if (!*handed) return fail(roll_back(options, *release, **installed, handed->error()));
    // The new program runs: only now is the previous version given up.
    updater::discard_previous(**installed);
    if (restart != nullptr && restart->finish) restart->finish();
    return {};
}

void wire(command::Registry& registry) {
    using command::answer;
    using command::Answer;
    using command::Call;
    registry.add("update_check", [](const Call& call) -> Answer {
        return answer(update_check(call.app()), [](const std::optional<UpdateInfo>& info) {
            return info ? to_json(*info) : nlohmann::ordered_json(nullptr);
        });
    });
    registry.add("update_install", [](const Call& call) -> Answer { return answer(update_install(call.app())); });
}

}  // namespace quorvane_lib::app::updates
