#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "framework/error.hpp"

namespace quorvane_lib::framework {

// Whether the desktop starts the program when the user logs in. Callable from any thread.
class LoginItem {
public:
    virtual ~LoginItem() = default;
    virtual Result<bool> is_enabled() = 0;
    // Writes the item anew, also when it exists.
    virtual Result<void> enable() = 0;
    // Removes the item; one that does not exist is no error.
    virtual Result<void> disable() = 0;
};

// The login item as an XDG autostart entry: `<folder>/<name>.desktop` starting `program`
// with `argument`. Enabled means the file exists and says neither Hidden=true nor
// X-GNOME-Autostart-enabled=false.
class XdgAutostart final : public LoginItem {
public:
    struct Entry {
        std::string name;          // the file name without ".desktop"
        std::string display_name;  // the entry's Name
        std::filesystem::path program;
        std::string argument;
    };
    XdgAutostart(std::filesystem::path folder, Entry entry) : folder_(std::move(folder)), entry_(std::move(entry)) {}

    // $XDG_CONFIG_HOME/autostart, else ~/.config/autostart; empty when there is no home folder.
    static std::filesystem::path default_folder();

    Result<bool> is_enabled() override;
    Result<void> enable() override;
    Result<void> disable() override;

    std::filesystem::path file() const { return folder_ / (entry_.name + ".desktop"); }
    void set_folder(std::filesystem::path folder) { folder_ = std::move(folder); }

private:
    std::filesystem::path folder_;
    Entry entry_;
};

// The file's text for `entry`.
std::string autostart_entry_text(const XdgAutostart::Entry& entry);
// One argument of an Exec line quoted by the desktop-entry rules: plain when it needs no
// quoting, else in double quotes with `"`, `` ` ``, `$` and `\` escaped, and `%` doubled;
// then every `\` written twice, as the file's string escaping requires.
std::string exec_argument(std::string_view argument);

}  // namespace quorvane_lib::framework
