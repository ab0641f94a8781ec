/*
 * Builds a throw-away desktop session for tests. It makes a temporary root folder, starts a
 * session D-Bus daemon whose address goes into the environment, and writes XDG data and config
 * folders in which one shell-script application is the default for folders and PNG images. The
 * script appends each argument it receives to launches.txt under the root; launches() polls that
 * file and clear_launches() deletes it. get() builds one session per process on first use, and its
 * destructor stops the bus and removes the root.
 */
#include "framework/gtk/desktop/private_session.hpp"

#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace quorvane_test {

namespace fs = std::filesystem;

namespace {

// Creates any missing parent folders first. The stream is a temporary, so the file is flushed and
// closed at the end of the statement.
void write(const fs::path& file, const std::string& text) {
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << text;
}

}  // namespace

PrivateSession::PrivateSession() {
    // mkdtemp overwrites the trailing XXXXXX in place, so pattern holds the new folder's path
    // afterwards.
    std::string pattern = (fs::temp_directory_path() / "quorvane-session-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    root_ = pattern;

    // The bus prints its address and process id, then forks into the background.
    FILE* bus = ::popen("dbus-daemon --session --fork --print-address=1 --print-pid=1", "r");
    if (bus == nullptr) throw std::runtime_error("cannot start dbus-daemon");
    char line[512];
    // The first line is the address and the second the pid, in the order the daemon prints them. A
    // missing line leaves the field empty or zero, and the check below rejects that.
    if (std::fgets(line, sizeof line, bus)) address_ = line;
    if (std::fgets(line, sizeof line, bus)) bus_pid_ = std::atoi(line);
    ::pclose(bus);
    while (!address_.empty() && (address_.back() == '\n' || address_.back() == '\r')) address_.pop_back();
    if (address_.empty() || bus_pid_ <= 0) throw std::runtime_error("dbus-daemon gave no address");
    ::setenv("DBUS_SESSION_BUS_ADDRESS", address_.c_str(), 1);

    // One application, the default for folders and PNG images, that appends its argument to a file.
    const fs::path recorder = root_ / "bin" / "record-launch";
    // Writes a shell script that appends its first argument to launches.txt, one line per launch.
    write(recorder, "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" + (root_ / "launches.txt").string() + "'\n");
    // owner_all adds the execute bit, so the launcher can run the script directly.
    fs::permissions(recorder, fs::perms::owner_all);
    // %u in Exec makes the launcher pass one URI or path to the script as $1.
    write(root_ / "data" / "applications" / "record-launch.desktop",
          "[Desktop Entry]\nType=Application\nName=Record launch\nExec=" + recorder.string() +
              " %u\nMimeType=inode/directory;image/png;\n");
    write(root_ / "config" / "mimeapps.list",
          "[Default Applications]\ninode/directory=record-launch.desktop\nimage/png=record-launch.desktop\n");
    ::setenv("XDG_DATA_HOME", (root_ / "data").c_str(), 1);
    ::setenv("XDG_DATA_DIRS", ((root_ / "data").string() + ":/usr/share").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (root_ / "config").c_str(), 1);
    ::setenv("XDG_CONFIG_DIRS", (root_ / "config").c_str(), 1);
}

PrivateSession::~PrivateSession() {
    // The bus is signalled only when a pid was read.
    if (bus_pid_ > 0) ::kill(bus_pid_, SIGTERM);
    std::error_code ignored;
    // This uses the error_code overload, so a failure to remove does not throw from the
    // destructor.
    fs::remove_all(root_, ignored);
}

PrivateSession& PrivateSession::get() {
    // A function-local static: it is built on the first call and destroyed at program exit. If the
    // constructor throws, the next call tries again.
    static PrivateSession session;
    return session;
}

// Re-reads the whole file every 20 ms until it has count lines or five seconds pass, and returns
// whatever lines it has. A missing file reads as zero lines.
std::vector<std::string> PrivateSession::launches(std::size_t count) const {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    std::vector<std::string> lines;
    do {
        lines.clear();
        std::ifstream in(root_ / "launches.txt");
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        if (lines.size() >= count) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    } while (std::chrono::steady_clock::now() < limit);
    return lines;
}

void PrivateSession::clear_launches() const {
    std::error_code ignored;
    // Deleting the file resets the count to zero. The script creates the file again on its next
    // append.
    fs::remove(root_ / "launches.txt", ignored);
}

}  // namespace quorvane_test
