/*
 * Pins the exact outputs of the config helpers: release and development page policies, package
 * identity and window icon bytes, the updater settings JSON, and permission names.
 */
#include <gtest/gtest.h>

#include <string>

#include "config/package.hpp"
#include "config/page_policy.hpp"
#include "config/permissions.hpp"
#include "config/updater.hpp"
#include "config/window_icon.hpp"

namespace quorvane_lib::config {
namespace {

// The first origin of the pair is added to img-src and media-src. The second, when not empty, is
// added to connect-src; when it is empty, connect-src stays 'self' alone.
TEST(PagePolicy, GoldenReleasePolicy) {
    EXPECT_EQ(content_security_policy({"http://127.0.0.1:41234", ""}),
              "default-src 'self'; connect-src 'self'; "
              "img-src 'self' data: blob: http://127.0.0.1:41234 https://*.civitai.com; "
              "media-src 'self' http://127.0.0.1:41234 https://*.civitai.com; font-src 'self'; "
              "style-src 'self' 'unsafe-inline'; script-src 'self'");
    // Reaching the native side over HTTP (the end-to-end harness) adds only that origin.
    EXPECT_NE(content_security_policy({"http://127.0.0.1:1", "http://127.0.0.1:2"})
                  .find("; connect-src 'self' http://127.0.0.1:2; img-src 'self' data: blob: http://127.0.0.1:1 "),
              std::string::npos);
}

// Development adds the localhost:1430 origin to every directive, plus ws origins on ports 1430 and
// 1431 to connect-src, data: to fonts and 'unsafe-eval' to scripts.
TEST(PagePolicy, GoldenDevelopmentPolicy) {
    EXPECT_EQ(development_security_policy({"http://127.0.0.1:41234", ""}),
              "default-src 'self' http://localhost:1430; "
              "connect-src 'self' http://localhost:1430 ws://localhost:1430 ws://localhost:1431; "
              "img-src 'self' data: blob: http://127.0.0.1:41234 https://*.civitai.com http://localhost:1430; "
              "media-src 'self' http://127.0.0.1:41234 https://*.civitai.com http://localhost:1430; "
              "font-src 'self' data: http://localhost:1430; "
              "style-src 'self' 'unsafe-inline' http://localhost:1430; "
              "script-src 'self' 'unsafe-eval' http://localhost:1430");
}

TEST(Package, IdentityAndVersion) {
    auto info = package_info();
    EXPECT_EQ(info.name, "Quorvane");
    EXPECT_EQ(info.version, (SemanticVersion{1, 0, 0, ""}));
    EXPECT_EQ(info.authors, "");
    EXPECT_EQ(info.description, "Quorvane 本地媒体图库");
    EXPECT_EQ(info.package_name, "quorvane");
    EXPECT_EQ(std::size(kBundleIcons), 6u);
    // The window icon is opaque in its middle and transparent in its corners.
    const auto& icon = default_window_icon();
    // In a 32-pixel-wide, four-byte-per-pixel buffer, (16 * 32 + 16) * 4 + 3 = 2115 is the alpha
    // byte of the pixel at x 16, y 16. icon[3] is the alpha byte of the top-left pixel.
    EXPECT_EQ(icon[(16 * 32 + 16) * 4 + 3], 255);
    EXPECT_EQ(icon[3], 0);
}

// A build given no feed (the CMake default) lists no endpoint; a release build's feed is an
// https address with a 152-character key.
TEST(Updater, SettingsSection) {
    // The endpoint list is empty or holds the one built-in endpoint, depending on the build.
    auto settings = updater_settings();
    const std::string endpoints =
        updater_endpoint().empty() ? "[]" : R"([")" + std::string(updater_endpoint()) + R"("])";
    // The expected text fixes both the compact form and the key order of dump().
    EXPECT_EQ(settings.dump(), R"({"endpoints":)" + endpoints + R"(,"pubkey":")" + std::string(updater_public_key()) +
                                   R"(","requireSignedVersion":true,"windows":{"installMode":"passive"}})");
    if (updater_endpoint().empty()) {
        EXPECT_EQ(updater_public_key(), "");
    } else {
        EXPECT_EQ(updater_endpoint().rfind("https://", 0), 0u);
        EXPECT_EQ(updater_public_key().size(), 152u);
    }
}

TEST(Permissions, AllowPermissionNames) {
    // Each name gets an "allow-" prefix, and its underscores become hyphens.
    EXPECT_EQ(allow_permission("library_page"), "allow-library-page");
    EXPECT_EQ(allow_permission("maintenance_find_duplicates"), "allow-maintenance-find-duplicates");
}

}  // namespace
}  // namespace quorvane_lib::config
