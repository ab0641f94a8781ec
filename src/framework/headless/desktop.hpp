#pragma once

#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "framework/app_menu.hpp"
#include "framework/backend.hpp"
#include "framework/clipboard.hpp"
#include "framework/opener.hpp"
#include "framework/tray.hpp"

namespace quorvane_lib::framework::headless {

// The desktop services of the headless backend: they record what the program asked for,
// keep the clipboard's text, and can be told to refuse a kind of request.
class HeadlessDesktop final : public Opener, public Clipboard, public MenuHost, public TrayHost {
public:
    enum class Service { Open, Reveal, Clipboard, Menu, TrayCreate, TrayLabel };

    explicit HeadlessDesktop(Backend& backend) : backend_(backend) {}

    // Every later request of this kind fails with `message` until cleared.
    void fail(Service service, std::string message);
    void clear_failures();

    std::vector<std::filesystem::path> opened() const;
    std::vector<std::filesystem::path> revealed() const;
    std::optional<MenuBar> menu() const;  // the menu in place
    int menu_installs() const;            // successful installs
    std::optional<TraySpec> tray() const;
    // The tray item's label now; none for an id the tray does not have.
    std::optional<std::string> tray_label(const std::string& item_id) const;
    void set_tray_host_present(bool present);
    // The user chose a tray item: runs the tray's handler on the main loop and waits for it.
    void choose_tray_item(const std::string& item_id);

    Result<void> open(const std::filesystem::path& path) override;
    Result<void> reveal(const std::filesystem::path& path) override;
    Result<void> write_text(const std::string& text) override;
    Result<std::optional<std::string>> read_text() override;
    Result<void> install(const MenuBar& menu) override;
    Result<void> create(const TraySpec& spec) override;
    Result<void> set_label(const std::string& item_id, const std::string& label) override;
    bool host_present() override;

private:
    std::optional<Error> injected(Service service) const;  // caller holds mutex_

    Backend& backend_;
    mutable std::mutex mutex_;
    std::map<Service, std::string> failures_;        // guarded by mutex_
    std::vector<std::filesystem::path> opened_;      // guarded by mutex_
    std::vector<std::filesystem::path> revealed_;    // guarded by mutex_
    std::optional<std::string> clipboard_;           // guarded by mutex_
    std::optional<MenuBar> menu_;                    // guarded by mutex_
    int menu_installs_ = 0;                          // guarded by mutex_
    std::optional<TraySpec> tray_;                   // guarded by mutex_
    std::map<std::string, std::string> tray_labels_; // guarded by mutex_
    bool tray_host_present_ = true;                  // guarded by mutex_
};

}  // namespace quorvane_lib::framework::headless
