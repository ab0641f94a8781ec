#pragma once

// A fresh exFAT file system (a sparse 256 MiB image on a loop device, through the FUSE driver)
// mounted in a temporary folder for the test's life: a real file system that keeps locks but holds
// no socket and no file modes. It holds two programs of a sanitizer build (an installation and its
// update, 50 MB each). Needs root, loop devices and FUSE; ready() says whether the mount came up and
// why_not() why it did not. Every file there shows as root's, as a drive mounted by root does for
// every user, with the mode `options` give (umask=000: anybody may write). Header-only.

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "temp_dir.hpp"

namespace quorvane_test {

class ExfatMount {
  public:
    explicit ExfatMount(const std::string& options = "") {
        if (::geteuid() != 0) {
            why_not_ = "mounting a file system needs root";
            return;
        }
        const std::string image = (dir_ / "exfat.img").string();
        std::filesystem::create_directory(mount_point());
        // Other users reach the mount point, as they do a drive mounted for them.
        std::filesystem::permissions(dir_.path(), std::filesystem::perms(0711));
        if (!run("truncate -s 256M '" + image + "' && mkfs.exfat '" + image + "'")) {
            why_not_ = "no exFAT image could be made (mkfs.exfat from exfatprogs)";
            return;
        }
        device_ = output_of("losetup -f --show '" + image + "'");
        if (device_.empty()) {
            why_not_ = "no loop device";
            return;
        }
        const std::string with = options.empty() ? "" : " -o '" + options + "'";
        if (!run("mount.exfat-fuse" + with + " '" + device_ + "' '" + mount_point().string() + "'")) {
            why_not_ = "the exFAT FUSE driver did not mount " + device_ + " (exfat-fuse, /dev/fuse)";
            return;
        }
        mounted_ = true;
    }
    ~ExfatMount() {
        // A program a test leaves behind may still hold files open there: the mount is then taken
        // out of the tree at once and goes when they close, so that removing the folder never
        // walks into it (the driver keeps an open file that is removed under a new name, which a
        // removal of everything there chases for ever).
        if (mounted_ && !run("umount '" + mount_point().string() + "'")) run("umount -l '" + mount_point().string() + "'");
        if (!device_.empty()) run("losetup -d '" + device_ + "'");
    }
    ExfatMount(const ExfatMount&) = delete;
    ExfatMount& operator=(const ExfatMount&) = delete;

    bool ready() const { return mounted_; }
    const std::string& why_not() const { return why_not_; }
    std::filesystem::path path() const { return mount_point(); }

  private:
    std::filesystem::path mount_point() const { return dir_ / "mnt"; }

    static bool run(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }
    static std::string output_of(const std::string& command) {
        std::string text;
        if (FILE* pipe = ::popen((command + " 2>/dev/null").c_str(), "r")) {
            char buffer[256];
            while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) text += buffer;
            if (::pclose(pipe) != 0) text.clear();
        }
        while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
        return text;
    }

    TempDir dir_;
    std::string device_;
    std::string why_not_;
    bool mounted_ = false;
};

}  // namespace quorvane_test
