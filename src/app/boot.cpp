/*
 * Answers a page's boot request. The calling window's kind is resolved from its label, then the
 * version, settings, system language, an optional starting section and the data folder go into one
 * ordered JSON object. app_boot does the work with all state passed in; wire registers the
 * command, which pulls that state from the app and turns a failure into a rejection.
 */
#include "app/boot.hpp"

#include "paths/paths.hpp"
#include "config/identity.hpp"
#include "i18n/messages.hpp"
#include "settings/store.hpp"
#include "text/utf8.hpp"

namespace quorvane_lib::app::boot {

Result<nlohmann::ordered_json> app_boot(std::string_view label, const settings::Settings& settings,
                                        i18n::Locale system_locale,
                                        window::main_window::PendingSection& pending,
                                        const std::filesystem::path& data_dir) {
    const auto kind = window::kind_of_label(label);
    if (!kind) return fail(AppErrorCode::Internal, i18n::current().err_unknown_window(label));

    nlohmann::ordered_json payload;
    payload["window"] = window::label_of(*kind);
    payload["version"] = config::kVersion;
    payload["settings"] = settings::to_json(settings);
    payload["systemLocale"] = i18n::locale::wire_name(system_locale);
    // take() runs only for the main window, so the boot of any other window leaves the pending
    // section in place for a main window.
    const auto section = *kind == window::WindowKind::Main ? pending.take() : std::nullopt;
    payload["section"] = section ? nlohmann::ordered_json(window::wire_name(*section)) : nlohmann::ordered_json(nullptr);
    // A folder name need not be UTF-8; the page gets U+FFFD for what is not.
    payload["dataDir"] = text::utf8::lossy(data_dir.native());
    return payload;
}

void wire(command::Registry& registry) {
    registry.add("app_boot", [](const command::Call& call) -> command::Answer {
        const auto& app = call.app();
        auto payload = app_boot(call.window().label(), app.state<settings::store::SettingsStore>().get(),
                                app.state<i18n::SystemLocale>().locale,
                                app.state<window::main_window::PendingSection>(),
                                app.state<paths::AppDirs>().data_dir());
        // A failure goes back to the page as a rejection; on success the payload is moved out as
        // the answer.
        if (!payload) return tl::unexpected(command::rejection(payload.error()));
        return std::move(*payload);
    });
}

}  // namespace quorvane_lib::app::boot
