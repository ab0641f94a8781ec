#include "framework/backend.hpp"

namespace quorvane_lib::framework {

namespace {

constexpr const char* kUnavailable = "not available on this backend";

class NoDesktop final : public Opener, public Clipboard, public MenuHost, public TrayHost {
public:
    Result<void> open(const std::filesystem::path&) override { return failure(kUnavailable); }
    Result<void> reveal(const std::filesystem::path&) override { return failure(kUnavailable); }
    Result<void> write_text(const std::string&) override { return failure(kUnavailable); }
    Result<std::optional<std::string>> read_text() override { return failure(kUnavailable); }
    Result<void> install(const MenuBar&) override { return failure(kUnavailable); }
    Result<void> create(const TraySpec&) override { return failure(kUnavailable); }
    Result<void> set_label(const std::string&, const std::string&) override { return failure(kUnavailable); }
    bool host_present() override { return false; }
};

NoDesktop& no_desktop() {
    // A function-local static, built on first use and shared by every Backend that keeps these
    // defaults.
    static NoDesktop none;
    return none;
}

}  // namespace

// Base defaults: a backend overrides the accessors for the services it has and inherits the
// failing one for the rest.
Opener& Backend::opener() { return no_desktop(); }
Clipboard& Backend::clipboard() { return no_desktop(); }
MenuHost& Backend::menu_host() { return no_desktop(); }
TrayHost& Backend::tray_host() { return no_desktop(); }

}  // namespace quorvane_lib::framework
