#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <tl/expected.hpp>

#include "framework/updater/version.hpp"

namespace quorvane_lib::framework::updater {

// One release as the update server describes it, for the platform that asked.
struct Release {
    std::string version_text;  // as the manifest wrote it
    Version version;
    std::optional<std::string> notes;
    std::optional<std::string> pub_date;
    std::string url;        // the package
    std::string signature;  // minisign signature of the package, as the manifest carries it
};

// Reads a release manifest: "version" (or "name"), optional "notes" and "pub_date", and
// either "platforms"[platform] = {"url","signature"} or a top-level "url" and "signature".
// A manifest naming a member twice is refused. The error is a plain English explanation.
tl::expected<Release, std::string> parse_manifest(std::string_view body, std::string_view platform);

}  // namespace quorvane_lib::framework::updater
