/*
 * Manages a program's start-at-login desktop entry in the XDG autostart folder.
 * autostart_entry_text builds the file's text, enable writes it through a temporary file and
 * rename, is_enabled reads it back, and disable removes it. An empty folder, meaning
 * default_folder found no usable variable, makes is_enabled false, disable a no-op and enable a
 * failure.
 */
#include "framework/login_item.hpp"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <sstream>
#include <system_error>

#include <fmt/format.h>

namespace quorvane_lib::framework {

namespace fs = std::filesystem;

namespace {

std::string system_text(int error) { return std::error_code(error, std::generic_category()).message(); }

Error file_error(std::string_view what, const fs::path& path, int error) {
    return Error{fmt::format("{} {}: {}", what, path.string(), system_text(error))};
}

std::string_view trim(std::string_view text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) return {};
    // Carriage returns are dropped only at the end, for files with CRLF line ends; for a line of
    // only "\r", last is npos and npos - 0 + 1 wraps to 0, giving an empty view.
    const auto last = text.find_last_not_of(" \t\r");
    return text.substr(first, last - first + 1);
}

// Whether the main group of an entry's text switches it off: Hidden=true (the desktop's "deleted"
// mark) or X-GNOME-Autostart-enabled=false (what a desktop's start-up settings write when the user
// turns the item off there). Either way the user does not want the program started.
bool says_off(const std::string& text) {
    std::istringstream lines(text);
    std::string line;
    bool in_main_group = false;
    while (std::getline(lines, line)) {
        const auto content = trim(line);
        if (content.empty() || content.front() == '#') continue;
        if (content.front() == '[') {
            // Any group header switches the state, so keys in a later group are ignored.
            in_main_group = content == "[Desktop Entry]";
            continue;
        }
        if (!in_main_group) continue;
        const auto equals = content.find('=');
        if (equals == std::string_view::npos) continue;
        const auto key = trim(content.substr(0, equals));
        const auto value = trim(content.substr(equals + 1));
        // Spaces around the equals sign are trimmed, but values match exactly, so "Hidden=True"
        // does not switch the entry off.
        if (key == "Hidden" && value == "true") return true;
        if (key == "X-GNOME-Autostart-enabled" && value == "false") return true;
    }
    return false;
}

bool needs_quotes(std::string_view argument) {
    // An empty argument is quoted so it stays a separate argument, written as two double quotes.
    if (argument.empty()) return true;
    return argument.find_first_of(" \t\n\"'\\><~|&;$*?#()`") != std::string_view::npos;
}

// The file's string escaping, applied to a whole value.
std::string escape_value(std::string_view value) {
    std::string out;
    for (char c : value) {
        switch (c) {
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\t': out += "\\t"; break;
            case '\r': out += "\\r"; break;
            default: out += c;
        }
    }
    return out;
}

Result<void> write_whole(int fd, const std::string& text) {
    std::size_t written = 0;
    while (written < text.size()) {
        // write may accept only part of the text, so the loop continues from the count written and
        // retries a call interrupted by a signal.
        const auto n = ::write(fd, text.data() + written, text.size() - written);
        if (n < 0) {
            if (errno == EINTR) continue;
            return failure(system_text(errno));
        }
        written += static_cast<std::size_t>(n);
    }
    return {};
}

}  // namespace

std::string exec_argument(std::string_view argument) {
    std::string quoted;
    const bool quote = needs_quotes(argument);
    if (quote) quoted += '"';
    for (char c : argument) {
        if (c == '%') {
            quoted += "%%";
            continue;
        }
        if (quote && (c == '"' || c == '`' || c == '$' || c == '\\')) quoted += '\\';
        quoted += c;
    }
    if (quote) quoted += '"';
    return escape_value(quoted);
}

std::string autostart_entry_text(const XdgAutostart::Entry& entry) {
    return fmt::format(
        "[Desktop Entry]\n"
        "Type=Application\n"
        "Name={}\n"
        "Exec={} {}\n"
        "Terminal=false\n"
        "X-GNOME-Autostart-enabled=true\n",
        escape_value(entry.display_name), exec_argument(entry.program.string()), exec_argument(entry.argument));
}

fs::path XdgAutostart::default_folder() {
    // Only absolute values are used; an empty or relative XDG_CONFIG_HOME falls back to HOME, and
    // with neither set the empty path means there is no folder.
    if (const char* config = std::getenv("XDG_CONFIG_HOME"); config && *config == '/') return fs::path(config) / "autostart";
    if (const char* home = std::getenv("HOME"); home && *home == '/') return fs::path(home) / ".config" / "autostart";
    return {};
}

Result<bool> XdgAutostart::is_enabled() {
    if (folder_.empty()) return false;
    const int fd = ::open(file().c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        // A missing file, or a path through something that is not a directory, means not enabled
        // rather than an error.
        if (errno == ENOENT || errno == ENOTDIR) return false;
        return tl::unexpected(file_error("cannot read", file(), errno));
    }
    std::string text;
    char buffer[4096];
    for (;;) {
        const auto n = ::read(fd, buffer, sizeof buffer);
        if (n == 0) break;
        if (n < 0) {
            if (errno == EINTR) continue;
            const int error = errno;
            ::close(fd);
            return tl::unexpected(file_error("cannot read", file(), error));
        }
        text.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    // A file that exists and is not switched off counts as enabled, even an empty one.
    return !says_off(text);
}

Result<void> XdgAutostart::enable() {
    if (folder_.empty()) return failure("no folder for autostart entries (HOME is not set)");
    std::error_code made;
    fs::create_directories(folder_, made);
    if (made) return tl::unexpected(file_error("cannot create", folder_, made.value()));
    // Written beside its final name and renamed over it, so the desktop never reads half a file.
    std::string temporary = (folder_ / ("." + entry_.name + ".desktop.XXXXXX")).string();
    // mkstemp replaces the XXXXXX in place with a unique suffix, which is why the template is a
    // mutable string.
    const int fd = ::mkstemp(temporary.data());
    if (fd < 0) return tl::unexpected(file_error("cannot write", file(), errno));
    auto written = write_whole(fd, autostart_entry_text(entry_));
    // mkstemp creates the file readable only by its owner, so fchmod widens it to 0644 before it
    // takes the entry's name.
    if (written && ::fchmod(fd, 0644) != 0) written = failure(system_text(errno));
    // Each step runs only while the earlier ones succeeded, so the first error is the one
    // reported, and the descriptor is closed in every case.
    if (::close(fd) != 0 && written) written = failure(system_text(errno));
    // rename replaces any existing entry, including one marked Hidden or disabled, so enabling
    // switches it back on.
    if (written && ::rename(temporary.c_str(), file().c_str()) != 0) written = failure(system_text(errno));
    if (!written) {
        ::unlink(temporary.c_str());
        return failure(fmt::format("cannot write {}: {}", file().string(), written.error().message));
    }
    return {};
}

Result<void> XdgAutostart::disable() {
    if (folder_.empty()) return {};
    // Removing an entry that is already gone counts as success.
    if (::unlink(file().c_str()) != 0 && errno != ENOENT && errno != ENOTDIR)
        return tl::unexpected(file_error("cannot remove", file(), errno));
    return {};
}

}  // namespace quorvane_lib::framework
