/*
 * Tests parse_version and compare against semantic-versioning precedence, and tests parse_manifest
 * against a table of update-feed bodies. The version tests walk a strictly ascending list pair by
 * pair and check the ordering in both directions, then list texts that must be refused. The
 * manifest test reads each body for the linux-x86_64 platform. It then expects either the version
 * text and download URL, or a refusal with a non-empty error.
 */
#include <gtest/gtest.h>

#include "framework/updater/manifest.hpp"
#include "framework/updater/version.hpp"

namespace {

using namespace quorvane_lib::framework::updater;

TEST(UpdaterVersion, PrecedenceFollowsTheSemanticVersionRules) {
    // Each is lower than the next.
    const char* ascending[] = {"0.9.9",          "1.0.0-alpha",  "1.0.0-alpha.1", "1.0.0-alpha.beta", "1.0.0-beta",
                               "1.0.0-beta.2",   "1.0.0-beta.11", "1.0.0-rc.1",   "1.0.0",            "1.0.1",
                               "1.2.0",          "1.10.0",        "2.0.0",        "18446744073709551615.0.0"};
    // Comparing each adjacent pair in both directions covers the whole chain. For example,
    // 1.0.0-beta.2 sorts below 1.0.0-beta.11 because numeric identifiers compare as numbers, not
    // as text. The last entry is the largest 64-bit unsigned value, and one more is refused in the
    // next test.
    for (std::size_t i = 0; i + 1 < std::size(ascending); ++i) {
        auto low = parse_version(ascending[i]);
        auto high = parse_version(ascending[i + 1]);
        ASSERT_TRUE(low && high) << ascending[i] << " / " << ascending[i + 1];
        EXPECT_EQ(compare(*low, *high), std::strong_ordering::less) << ascending[i] << " < " << ascending[i + 1];
        EXPECT_EQ(compare(*high, *low), std::strong_ordering::greater) << ascending[i + 1] << " > " << ascending[i];
    }
    // Build metadata never orders.
    EXPECT_EQ(compare(*parse_version("1.0.0+a"), *parse_version("1.0.0+b")), std::strong_ordering::equal);
}

TEST(UpdaterVersion, RefusesWhatIsNotASemanticVersion) {
    // Refused are missing parts, a leading v or space, leading zeros in numbers or numeric
    // pre-release identifiers, empty pre-release, build or identifier parts, non-ASCII letters, a
    // fourth part, a negative part and a major number past the 64-bit maximum.
    const char* refused[] = {"",        "1",        "1.0",       "v1.0.0",     "01.0.0",    "1.0.0-",
                             "1.0.0-01", "1.0.0+",  "1.0.0-a..b", "1.0.0-é",   " 1.0.0",    "1.0.0.0",
                             "1.-1.0",   "18446744073709551616.0.0"};
    for (const char* text : refused) EXPECT_FALSE(parse_version(text)) << text;
}

// Besides the platform choice, the table checks several rules. name is accepted in place of
// version, and null is allowed for notes and platforms. A missing signature or version, a
// non-semantic version, a number for notes, a duplicated member, and non-object or non-JSON bodies
// are all refused.
TEST(UpdaterManifest, ReadsTheReleaseForThisPlatform) {
    struct Case {
        const char* name;
        const char* body;
        const char* version;  // null: refused
        const char* url;
    } cases[] = {
        {"platform entry",
         R"({"version":"1.2.0","notes":"n","pub_date":"2026-01-01T00:00:00Z","platforms":{"darwin-aarch64":{"url":"https://x/a","signature":"s"},"linux-x86_64":{"url":"https://x/l","signature":"s"}}})",
         "1.2.0", "https://x/l"},
        {"top-level url", R"({"version":"1.2.0","url":"https://x/t","signature":"s"})", "1.2.0", "https://x/t"},
        {"name stands for version", R"({"name":"2.0.0-rc.1","url":"u","signature":"s"})", "2.0.0-rc.1", "u"},
        {"null notes and platforms", R"({"version":"1.2.0","notes":null,"platforms":null,"url":"u","signature":"s"})",
         "1.2.0", "u"},
        {"no entry for this platform", R"({"version":"1.2.0","platforms":{"darwin-aarch64":{"url":"u","signature":"s"}}})",
         nullptr, nullptr},
        {"no signature", R"({"version":"1.2.0","url":"u"})", nullptr, nullptr},
        {"no version", R"({"url":"u","signature":"s"})", nullptr, nullptr},
        {"not semantic", R"({"version":"1.2","url":"u","signature":"s"})", nullptr, nullptr},
        {"number for notes", R"({"version":"1.2.0","notes":3,"url":"u","signature":"s"})", nullptr, nullptr},
        {"duplicate member", R"({"version":"1.2.0","version":"9.0.0","url":"u","signature":"s"})", nullptr, nullptr},
        {"not an object", R"(["1.2.0"])", nullptr, nullptr},
        {"not JSON", "<html>", nullptr, nullptr},
    };
    for (const auto& c : cases) {
        // Every body is read for linux-x86_64, so a platforms map without that key is refused. A
        // top-level url and signature serve when platforms is absent or null.
        auto release = parse_manifest(c.body, "linux-x86_64");
        // A null expected version marks a case that must be refused with a non-empty error text.
        if (c.version == nullptr) {
            ASSERT_FALSE(release) << c.name;
            EXPECT_FALSE(release.error().empty()) << c.name;
            continue;
        }
        ASSERT_TRUE(release) << c.name << ": " << release.error();
        EXPECT_EQ(release->version_text, c.version) << c.name;
        EXPECT_EQ(release->url, c.url) << c.name;
    }
}

}  // namespace
