/*
 * Keeps the program's launch-at-login entry, an XDG autostart item held as the shared
 * framework::LoginItem state, and offers it to the page through two commands. Every query and
 * change goes through login_item, which registers the entry on first use when no LoginItem state
 * exists yet, so nothing here depends on register_login_item having run first. A change answers
 * with the state read back from the item afterwards, not the value asked for. Login item errors
 * become Platform AppErrors carrying the item's own text, while sync_login_item only logs them.
 */
#include "app/startup.hpp"

#include <unistd.h>

#include <system_error>

#include "config/identity.hpp"
#include "i18n/locale.hpp"
#include "i18n/messages.hpp"
#include "json/read.hpp"
#include "logging/log.hpp"

namespace quorvane_lib::app::startup {

namespace {

constexpr const char* kTarget = "quorvane_lib::app::startup";

// The registered login item; the program's own when none was registered before.
framework::LoginItem& login_item(const framework::AppHandle& app) {
    // The state already registered, for example the one made before setup or one a test put in
    // place, is kept.
    if (auto* item = app.try_state<framework::LoginItem>()) return *item;
    register_login_item(app);
    return app.state<framework::LoginItem>();
}

// The running executable, so the entry starts this installation wherever it lies.
std::filesystem::path this_program() {
    std::error_code failed;
    auto program = std::filesystem::read_symlink("/proc/self/exe", failed);
    // Without a readable /proc/self/exe the entry falls back to the bare program name.
    return failed ? std::filesystem::path("quorvane") : program;
}

}  // namespace

nlohmann::ordered_json to_json(const StartupState& state) {
    return nlohmann::ordered_json{{"launchAtLogin", state.launch_at_login}};
}

void register_login_item(const framework::AppHandle& app) {
    app.manage<framework::LoginItem>(std::make_shared<framework::XdgAutostart>(
        framework::XdgAutostart::default_folder(),
        framework::XdgAutostart::Entry{std::string(config::kIdentifier), std::string(config::kProductName),
                                       this_program(), kAutostartArgument}));
}

AppError login_item_error(const framework::Error& error) {
    return AppError(AppErrorCode::Platform, i18n::current().err_launch_at_login(error.message));
}

Result<StartupState> startup_state(const framework::AppHandle& app) {
    auto enabled = login_item(app).is_enabled();
    if (!enabled) return fail(login_item_error(enabled.error()));
    return StartupState{*enabled};
}

Result<StartupState> set_launch_at_login(const framework::AppHandle& app, bool enabled) {
    // Both branches fetch the item again, so the first call may register it.
    auto changed = enabled ? login_item(app).enable() : login_item(app).disable();
    if (!changed) return fail(login_item_error(changed.error()));
    // The answer comes from is_enabled after the change, so a change that reports success but did
    // not take shows the item's real state.
    return startup_state(app);
}

void sync_login_item(const framework::AppHandle& app) {
    auto enabled = login_item(app).is_enabled();
    if (!enabled) {
        logging::warn(kTarget, "读取登录启动项失败：{}", enabled.error().message);
        return;
    }
    // A disabled or absent entry is left alone, so a start never creates one.
    if (!*enabled) return;
    // Enabling an entry that is already on rewrites it with the executable path found at
    // registration.
    if (auto renewed = login_item(app).enable(); !renewed)
        logging::warn(kTarget, "更新登录启动项失败：{}", renewed.error().message);
}

void wire(command::Registry& registry) {
    using command::answer;
    using command::Answer;
    using command::Call;
    const auto state_json = [](const StartupState& state) { return to_json(state); };
    registry.add("startup_state", [state_json](const Call& call) -> Answer {
        return answer(startup_state(call.app()), state_json);
    });
    registry.add("startup_set_launch_at_login", [state_json](const Call& call) -> Answer {
        // A missing or non-boolean "enabled" answers with the read error before the login item is
        // touched.
        auto enabled = call.required("enabled", json::read_bool);
        if (!enabled) return tl::unexpected(enabled.error());
        return answer(set_launch_at_login(call.app(), *enabled), state_json);
    });
}

}  // namespace quorvane_lib::app::startup
