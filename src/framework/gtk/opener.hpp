#pragma once

#include "framework/opener.hpp"

namespace quorvane_lib::framework::gtk {

// Opens through GIO's default applications; reveals through the file manager's
// org.freedesktop.FileManager1 interface on the session bus, or, when no file manager answers
// there, by opening the enclosing folder. Paths are handed over as bytes (file URIs).
class GioOpener final : public Opener {
public:
    Result<void> open(const std::filesystem::path& path) override;
    Result<void> reveal(const std::filesystem::path& path) override;
};

}  // namespace quorvane_lib::framework::gtk
