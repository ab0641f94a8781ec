#pragma once

#include <filesystem>
#include <string>

#include "framework/error.hpp"

namespace quorvane_lib::framework {

class AppHandle;

// Hands files and folders to the desktop. Both calls may come from any thread and
// return once the desktop has taken the request (not when the application has started).
class Opener {
public:
    virtual ~Opener() = default;
    // Opens `path` with the desktop's default application for it.
    virtual Result<void> open(const std::filesystem::path& path) = 0;
    // Shows the folder holding `path` in the file manager with the item selected.
    virtual Result<void> reveal(const std::filesystem::path& path) = 0;
};

// The application's opener.
Opener& opener(const AppHandle& app);

}  // namespace quorvane_lib::framework
