#pragma once

#include <cstdint>
#include <string_view>

#include "config/identity.hpp"

namespace quorvane_lib::config {

// What the framework reports about the running program.
struct SemanticVersion {
    std::uint64_t major, minor, patch;
    std::string_view pre_release;
    friend bool operator==(const SemanticVersion&, const SemanticVersion&) = default;
};

struct PackageInfo {
    std::string_view name;
    SemanticVersion version;
    std::string_view authors;
    std::string_view description;
    std::string_view package_name;
};

// The version text read as a semantic version; the build checks it is one.
SemanticVersion package_version();
PackageInfo package_info();

// The bundle icons, in their declared order.
inline constexpr std::string_view kBundleIcons[] = {"icons/32x32.png",  "icons/128x128.png", "icons/128x128@2x.png",
                                                    "icons/icon.icns", "icons/icon.ico",    "icons/Assets.car"};

}  // namespace quorvane_lib::config
