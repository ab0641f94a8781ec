#pragma once

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "support/temp_dir.hpp"

// The maintenance tests' name for the shared temporary folder.
using TempFolder = quorvane_test::TempDir;

using quorvane_test::read_whole;

inline dev_t device_of(const std::filesystem::path& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? st.st_dev : 0;
}
