// The desktop services' entry points for code off the main thread: each carries its call
// there and waits, as window requests do.
#include "framework/app_menu.hpp"
#include "framework/clipboard.hpp"
#include "framework/core.hpp"
#include "framework/opener.hpp"
#include "framework/tray.hpp"

namespace quorvane_lib::framework {

// Returns the backend's opener as it is; unlike the functions below, this does not move to the
// main thread.
Opener& opener(const AppHandle& app) { return app.core()->backend().opener(); }

Result<void> copy_text(const AppHandle& app, std::string text) {
    // The lambda owns the text. on_main runs it at once on the main thread, or carries it there
    // and waits.
    return app.core()->on_main<void>([text = std::move(text)](Backend& backend) { return backend.clipboard().write_text(text); });
}

Result<void> install_menu(const AppHandle& app, MenuBar menu) {
    return app.core()->on_main<void>([menu = std::move(menu)](Backend& backend) { return backend.menu_host().install(menu); });
}

Result<void> create_tray(const AppHandle& app, TraySpec spec) {
    return app.core()->on_main<void>([spec = std::move(spec)](Backend& backend) { return backend.tray_host().create(spec); });
}

Result<void> set_tray_label(const AppHandle& app, std::string item_id, std::string label) {
    return app.core()->on_main<void>([item_id = std::move(item_id), label = std::move(label)](Backend& backend) {
        return backend.tray_host().set_label(item_id, label);
    });
}

bool tray_host_present(const AppHandle& app) {
    // A failed main-thread request counts as no tray host, as does a host that reports none.
    auto present = app.core()->on_main<bool>([](Backend& backend) -> Result<bool> { return backend.tray_host().host_present(); });
    return present && *present;
}

}  // namespace quorvane_lib::framework
