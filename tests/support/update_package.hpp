#pragma once

// Release packages for the updater tests, made at test time: minisign key pairs and
// signatures from Debian's `minisign`, and gzip tar archives written entry by entry
// (so a test can put in names that `tar` itself would refuse to write). Header-only.

#include <archive.h>
#include <archive_entry.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "temp_dir.hpp"

namespace quorvane_test {

inline void run_or_throw(const std::string& command) {
    int status = std::system(command.c_str());
    if (status == -1 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        throw std::runtime_error("command failed: " + command);
    }
}

// A minisign key pair in `folder`, without a password.
struct SigningKey {
    std::filesystem::path public_file;
    std::filesystem::path secret_file;

    SigningKey(const std::filesystem::path& folder, const std::string& name) {
        public_file = folder / (name + ".pub");
        secret_file = folder / (name + ".key");
        run_or_throw("minisign -G -f -W -p '" + public_file.string() + "' -s '" + secret_file.string() +
                     "' >/dev/null 2>&1");
    }
    std::string public_text() const { return read_whole(public_file); }

    // The signature file's text for `file`, with this trusted comment.
    std::string sign(const std::filesystem::path& file, const std::string& trusted_comment, bool legacy = false) const {
        const auto signature = file.string() + ".minisig";
        run_or_throw(std::string("minisign -S -q") + (legacy ? " -l" : "") + " -s '" + secret_file.string() +
                     "' -m '" + file.string() + "' -x '" + signature + "' -t '" + trusted_comment + "'");
        return read_whole(signature);
    }
};

struct TarEntry {
    enum class Type { File, Folder, Symlink, Fifo } type = Type::File;
    std::string name;
    std::string contents;  // a file's bytes, or a link's target
    int mode = 0644;
};

// Writes a gzip-compressed POSIX tar holding `entries` in order.
inline void write_tar_gz(const std::filesystem::path& path, const std::vector<TarEntry>& entries) {
    archive* out = archive_write_new();
    archive_write_add_filter_gzip(out);
    archive_write_set_format_pax_restricted(out);
    if (archive_write_open_filename(out, path.c_str()) != ARCHIVE_OK) throw std::runtime_error("cannot write tar");
    for (const auto& e : entries) {
        archive_entry* entry = archive_entry_new();
        archive_entry_set_pathname(entry, e.name.c_str());
        archive_entry_set_perm(entry, static_cast<mode_t>(e.mode));
        switch (e.type) {
            case TarEntry::Type::File:
                archive_entry_set_filetype(entry, AE_IFREG);
                archive_entry_set_size(entry, static_cast<la_int64_t>(e.contents.size()));
                break;
            case TarEntry::Type::Folder: archive_entry_set_filetype(entry, AE_IFDIR); break;
            case TarEntry::Type::Symlink:
                archive_entry_set_filetype(entry, AE_IFLNK);
                archive_entry_set_symlink(entry, e.contents.c_str());
                break;
            case TarEntry::Type::Fifo: archive_entry_set_filetype(entry, AE_IFIFO); break;
        }
        archive_write_header(out, entry);
        if (e.type == TarEntry::Type::File) archive_write_data(out, e.contents.data(), e.contents.size());
        archive_entry_free(entry);
    }
    archive_write_close(out);
    archive_write_free(out);
}

// A minimal installation as the package carries it: the program and one data file.
inline std::vector<TarEntry> installation_entries(const std::string& version) {
    return {{TarEntry::Type::Folder, "bin", "", 0755},
            {TarEntry::Type::File, "bin/quorvane", "#!/bin/sh\necho " + version + "\n", 0755},
            {TarEntry::Type::Folder, "share", "", 0755},
            {TarEntry::Type::File, "share/icons/version.txt", version, 0644}};
}

}  // namespace quorvane_test
