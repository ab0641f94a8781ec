/*
 * Carries out settings updates: the store applies a patch on the blocking pool, then the resulting
 * change is broadcast in commit order. The registered theme and language reactions run first, and
 * then the new settings are emitted to the windows.
 */
#include "settings/commands.hpp"

#include "blocking/blocking.hpp"
#include "db/db.hpp"
#include "settings/store.hpp"

namespace quorvane_lib::settings::commands {

Result<void> broadcast_change(const framework::AppHandle& app, store::SettingsChange change) {
    {
        // The change before this one may be waiting on the main thread for window work.
        framework::Runtime::WaitScope waiting;
        // The turn itself ends only when `change` is destroyed after this returns, including after
        // a failed emit, so later changes are not held up.
        change.turn.wait();
    }
    const Settings& previous = change.previous;
    const Settings& current = change.current;
    const auto* reactions = app.try_state<ChangeReactions>();
    if (previous.theme != current.theme && reactions && reactions->apply_theme) {
        reactions->apply_theme(app, current.theme);
    }
    if (previous.language != current.language && reactions && reactions->apply_language) {
        reactions->apply_language(app, current.language);
    }
    if (auto sent = app.emit("settings-changed", to_json(current)); !sent) {
        return fail(AppError::from_platform(sent.error().message));
    }
    return {};
}

Result<Settings> settings_update(const framework::AppHandle& app, const SettingsPatch& patch) {
    // The lambda captures app and patch by value, so the blocking task does not depend on the
    // caller's references.
    auto change = blocking::run([app, patch] {
        return app.state<store::SettingsStore>().update(app.state<db::Db>(), patch);
    });
    if (!change) return fail(change.error());
    // Copied first, because `*change` is moved into broadcast_change, where its turn ends.
    Settings current = change->current;
    if (auto sent = broadcast_change(app, std::move(*change)); !sent) return fail(sent.error());
    return current;
}

void wire(command::Registry& registry) {
    registry.add("settings_update", [](const command::Call& call) -> command::Answer {
        auto patch = call.required("patch", read_settings_patch);
        // A missing or malformed patch is answered with the reading error before any store work.
        if (!patch) return tl::unexpected(patch.error());
        return command::answer(settings_update(call.app(), *patch), [](const Settings& s) { return to_json(s); });
    });
}

}  // namespace quorvane_lib::settings::commands
