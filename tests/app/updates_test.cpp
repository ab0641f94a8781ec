/*
 * Tests the "update_check" and "update_install" commands through a headless dispatcher, against a
 * loopback release feed and a test signing key. The fixture lays out an installed 1.0.0 in a
 * temporary folder and registers UpdaterOptions that point at the feed. It also registers a
 * Restart whose callback records what it was asked to start and returns a result each test
 * chooses, so no real program is started. Each test publishes a package, calls the check (which
 * fills the slot an install takes from) and then the install. It then inspects the installation,
 * the dot-named leftovers beside it, the feed's requests, the progress events and the captured
 * log.
 */
#include "app/updates/updates.hpp"

#include <gtest/gtest.h>
#include <sys/mount.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>

#include "framework/updater/install.hpp"
#include "i18n/locale.hpp"
#include "i18n/messages.hpp"
#include "support/headless_dispatcher.hpp"
#include "support/log_capture.hpp"
#include "support/release_feed.hpp"
#include "support/temp_dir.hpp"
#include "support/update_package.hpp"

namespace {

namespace fs = std::filesystem;
using namespace quorvane_lib;
using quorvane_test::read_whole;
using quorvane_test::TempDir;

// The dispatcher on the headless backend, with an installed 1.0.0 in a temporary folder
// and a page that hears "update-progress".
class UpdateCommands : public ::testing::Test {
public:  // the case tables reach the fixture through a reference
    UpdateCommands() {
        // Messages are compared as English text, so the locale is fixed before any command runs.
        i18n::set_current(i18n::Locale::En);
        dir.write("app/bin/quorvane", "old program");
        dir.write("app/share/icons/version.txt", "1.0.0");
        // The program has to be executable for the installation to look like a real one.
        fs::permissions(installation / "bin/quorvane", fs::perms(0755));

        // The feed is the only endpoint, and the key is the one that signs what publish offers;
        // the 20 s fetch limit is shortened by the timeout test.
        app::updates::UpdaterOptions options;
        options.endpoints = {feed.endpoint()};
        options.public_key = key.public_text();
        options.current_version = "1.0.0";
        options.installation = installation;
        options.program = "bin/quorvane";
        options.fetch.user_agent = "quorvane-updater/test";
        options.fetch.limit = std::chrono::seconds(20);
        set_options(options);
        // The callback stands in for starting the new program. It records the path and snapshots
        // the dot-named names beside the installation at that moment, which shows what the update
        // keeps while it waits. It then returns new_program_comes_up, which holds success unless a
        // test sets an error.
        app().manage<app::updates::Restart>(std::make_shared<app::updates::Restart>(
            app::updates::Restart{[this](const fs::path& program) -> tl::expected<void, std::string> {
                restarted.push_back(program);
                beside_at_hand_over = beside();
                return new_program_comes_up;
            },
            {}}));
    }

    // Replaces registered options in place rather than registering twice, so a test can call this
    // again (as the feed-less test does) and references from options() stay pointing at the live
    // state.
    void set_options(const app::updates::UpdaterOptions& options) {
        if (auto* existing = app().try_state<app::updates::UpdaterOptions>()) {
            *existing = options;
        } else {
            app::updates::manage(app(), options);
        }
    }
    // A reference into the registered state: a change made through it is seen by the next command.
    app::updates::UpdaterOptions& options() { return app().state<app::updates::UpdaterOptions>(); }

    const framework::AppHandle& app() const { return dispatcher_.app(); }
    framework::headless::HeadlessBackend& backend() const { return dispatcher_.backend(); }
    framework::Reply call(const std::string& command) { return dispatcher_.call(command); }
    std::vector<std::string> progress() const {
        // Events are queued, so they are flushed before reading what the backend delivered to the
        // "main" page.
        app().flush_events();
        std::vector<std::string> out;
        for (const auto& d : backend().delivered("main")) out.push_back(d.payload);
        return out;
    }

    // Publishes `version` as a signed package whose trusted comment says `signed_for`.
    void publish(const std::string& version, const std::string& signed_for,
                 std::vector<quorvane_test::TarEntry> entries = {}) {
        // With no entries given, a standard installation for `version` plus 64 KiB of noise is
        // packed.
        if (entries.empty()) {
            entries = quorvane_test::installation_entries(version);
            // Bytes that do not compress, so the package arrives in many pieces.
            std::string noise(64 * 1024, '\0');
            // A linear congruential sequence kept mod 2^32, taking the top byte each step. The
            // first step gives 12345·1664525+1013904223 = 21562465348, which is 87628868 mod 2^32,
            // and 87628868>>24 = 5.
            std::uint32_t state = 12345;
            for (auto& byte : noise) {
                state = state * 1664525u + 1013904223u;
                byte = static_cast<char>(state >> 24);
            }
            entries.push_back({quorvane_test::TarEntry::Type::File, "share/icons/noise.bin", noise});
        }
        const auto package = dir.path() / "published.tar.gz";
        quorvane_test::write_tar_gz(package, entries);
        // The trusted comment names `signed_for`, which may differ from the offered `version`;
        // that is how a signature made for another release is produced.
        const std::string signature = key.sign(package, "timestamp:1 version:" + signed_for);
        feed.offer(version, package, signature);
    }

    // ordered_json keeps "code" before "message", so the result can be compared with the command's
    // reply string for string.
    std::string error_json(AppErrorCode code, const std::string& message) const {
        return nlohmann::ordered_json{{"code", error::wire_name(code)}, {"message", message}}.dump();
    }
    // The names beside the installation (an update's leftovers start with a dot).
    std::vector<std::string> beside() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(dir.path())) {
            const auto name = entry.path().filename().string();
            if (name.front() == '.') names.push_back(name);
        }
        std::sort(names.begin(), names.end());
        return names;
    }
    // True only when both files still hold what the constructor wrote.
    bool installation_untouched() const {
        return read_whole(installation / "share/icons/version.txt") == "1.0.0" &&
               read_whole(installation / "bin/quorvane") == "old program";
    }

    quorvane_test::LogCapture& capture = quorvane_test::log_capture();
    TempDir dir;
    fs::path installation = dir.path() / "app";
    quorvane_test::SigningKey key{dir.path(), "release"};
    quorvane_test::ReleaseFeed feed;
    std::vector<fs::path> restarted;
    std::vector<std::string> beside_at_hand_over;
    // A default tl::expected<void, ...> holds a value, so by default the restarted program counts
    // as having come up.
    tl::expected<void, std::string> new_program_comes_up;
    // The page listens for "update-progress", which is what progress() reads back.
    quorvane_test::HeadlessDispatcher dispatcher_{{"update-progress"}};
};

TEST_F(UpdateCommands, InstallsANewerSignedReleaseAndRestartsIt) {
    publish("1.2.0", "1.2.0");
    auto checked = call("update_check");
    ASSERT_TRUE(checked.ok) << checked.json;
    // The check's reply carries the found version, the running one and the release notes.
    EXPECT_EQ(checked.json, R"({"version":"1.2.0","currentVersion":"1.0.0","notes":"Faster scans."})");

    auto installed = call("update_install");
    ASSERT_TRUE(installed.ok) << installed.json;
    EXPECT_EQ(read_whole(installation / "share/icons/version.txt"), "1.2.0");
    // Exactly one restart, of the program inside the installation.
    EXPECT_EQ(restarted, std::vector<fs::path>{installation / "bin/quorvane"});
    // The previous version waited beside the new one until the new program said it runs, under
    // the update's lock, and both went after.
    EXPECT_EQ(beside_at_hand_over, (std::vector<std::string>{".app.update", ".app.update-lock"}));
    // Once the install returned, the previous copy and the lock are gone.
    EXPECT_EQ(beside(), std::vector<std::string>());
    // One manifest request and one package request, each with the type it asked for.
    EXPECT_EQ(feed.requests(), (std::vector<std::string>{"manifest application/json", "package application/octet-stream"}));
    auto events = progress();
    ASSERT_FALSE(events.empty());
    const std::string total = std::to_string(feed.package.size());
    // The last progress event reports the whole package, so downloaded equals total.
    EXPECT_EQ(events.back(), R"({"downloaded":)" + total + R"(,"total":)" + total + "}");

    // The slot was emptied by the install.
    EXPECT_EQ(call("update_install").json, error_json(AppErrorCode::InvalidInput, "No update is ready to install. Check for updates first."));
}

TEST_F(UpdateCommands, ANewProgramThatDoesNotComeUpIsReplacedByThePreviousVersion) {
    publish("1.2.0", "1.2.0");
    // The restart callback now reports failure, as a program that exits before saying it runs
    // would.
    new_program_comes_up = tl::unexpected(std::string("the new program ended before it said it runs (exit status 127)"));
    ASSERT_TRUE(call("update_check").ok);
    // Cleared after the check so only the install's log lines are looked at.
    capture.clear();
    auto installed = call("update_install");
    EXPECT_EQ(installed.json,
              error_json(AppErrorCode::Network, "The update to version 1.2.0 didn't start, so version 1.0.0 was kept."));
    EXPECT_EQ(restarted, std::vector<fs::path>{installation / "bin/quorvane"});
    // The previous version is back in place of the new one.
    EXPECT_TRUE(installation_untouched());
    EXPECT_EQ(beside(), std::vector<std::string>());
    std::vector<std::string> warnings;
    for (const auto& line : capture.lines("quorvane_lib::app::updates")) {
        if (line.level == logging::Level::Warn) warnings.push_back(line.message);
    }
    ASSERT_FALSE(warnings.empty());
    // The warning ends with the reason the restart gave, word for word.
    EXPECT_EQ(warnings.back(),
              "更新到 1.2.0 版本失败，已保留 1.0.0 版本：the new program ended before it said it runs (exit status 127)");
}

TEST_F(UpdateCommands, ABuildWithoutAFeedSaysSoWithoutAnyRequest) {
    const auto configured = options();
    // Once without endpoints and once without a key; either alone makes the build count as having
    // no feed.
    for (const bool keyless : {false, true}) {
        auto unconfigured = configured;
        if (keyless) {
            unconfigured.public_key.clear();
        } else {
            unconfigured.endpoints.clear();
        }
        set_options(unconfigured);
        EXPECT_EQ(call("update_check").json,
                  error_json(AppErrorCode::Network,
                             "This build of Quorvane has no update feed, so it can't check for updates."))
            << keyless;
        // The refusal happens before any request reaches the feed.
        EXPECT_TRUE(feed.requests().empty());
    }
}

TEST_F(UpdateCommands, NoUpdateEmptiesTheSlot) {
    struct Case {
        const char* name;
        int status;
        const char* version;
    } cases[] = {{"204", 204, nullptr}, {"same version", 200, "1.0.0"}, {"older", 200, "0.9.0"},
                 {"pre-release of the running version", 200, "1.0.0-rc.1"}};
    for (const auto& c : cases) {
        publish("1.2.0", "1.2.0");
        // rfind at position 0 tests that the reply starts with the found version, so the slot is
        // full before the case runs.
        ASSERT_EQ(call("update_check").json.rfind(R"({"version":"1.2.0",)", 0), 0u) << c.name;
        feed.manifest_status = c.status;
        // For the 204 case the status alone counts; the other cases replace the manifest with a
        // version that is not newer.
        if (c.version != nullptr) publish(c.version, c.version);
        auto checked = call("update_check");
        EXPECT_TRUE(checked.ok) << c.name;
        EXPECT_EQ(checked.json, "null") << c.name;
        EXPECT_EQ(call("update_install").json,
                  error_json(AppErrorCode::InvalidInput, "No update is ready to install. Check for updates first."))
            << c.name;
        // Restored so the next case's first check finds 1.2.0 again.
        feed.manifest_status = 200;
    }
    EXPECT_TRUE(restarted.empty());
}

TEST_F(UpdateCommands, BlankNotesAreNull) {
    const std::pair<const char*, const char*> cases[] = {
        {"", "null"}, {" \t\n\u3000\u00a0", "null"}, {"  Fixes.  ", "\"  Fixes.  \""}};
    for (const auto& [notes, expected] : cases) {
        // A raw manifest set directly; its url and signature are never used because nothing is
        // installed.
        feed.manifest = nlohmann::json{{"version", "1.1.0"}, {"notes", notes}, {"url", "u"}, {"signature", "s"}}.dump();
        EXPECT_EQ(call("update_check").json,
                  std::string(R"({"version":"1.1.0","currentVersion":"1.0.0","notes":)") + expected + "}");
    }
}

TEST_F(UpdateCommands, FailedChecksKeepTheSlotAndSayWhy) {
    publish("1.2.0", "1.2.0");
    ASSERT_TRUE(call("update_check").ok);
    capture.clear();
    // A manifest that is not JSON makes the check fail.
    feed.manifest = "{not json";
    auto failed = call("update_check");
    EXPECT_FALSE(failed.ok);
    EXPECT_NE(failed.json.find(R"("code":"network")"), std::string::npos) << failed.json;
    EXPECT_NE(failed.json.find("Update failed: "), std::string::npos) << failed.json;
    auto logged = capture.lines("quorvane_lib::app::updates");
    // One failed check writes exactly one log line.
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_EQ(logged[0].message.rfind("failed to deserialize update response: ", 0), 0u) << logged[0].message;
    // The earlier find is still there to install.
    EXPECT_TRUE(call("update_install").ok);
}

TEST_F(UpdateCommands, RefusedPackagesChangeNothingAndEmptyTheSlot) {
    struct Case {
        const char* name;
        std::function<void(UpdateCommands&)> prepare;
        // Only a signature made for another version gets the dedicated "couldn't verify" reply.
        bool version_unverified;
    } cases[] = {
        {"signed for another version", [](UpdateCommands& t) { t.publish("1.2.0", "1.1.0"); }, true},
        {"tampered package",
         [](UpdateCommands& t) {
             t.publish("1.2.0", "1.2.0");
             // One bit flipped in the middle of the package, so the signature no longer matches.
             t.feed.package[t.feed.package.size() / 2] ^= 0x01;
         },
         false},
        {"another key", [](UpdateCommands& t) {
             t.publish("1.2.0", "1.2.0");
             quorvane_test::SigningKey other{t.dir.path(), "other"};
             // The client is set to trust a different key from the one that signed the package.
             t.options().public_key = other.public_text();
         },
         false},
        // More than the package cap, and more than a small disk holds: refused before a byte is kept.
        {"package announced larger than allowed",
         [](UpdateCommands& t) {
             t.publish("1.2.0", "1.2.0");
             // Announces 2^40 bytes (1 TiB) whatever the package really holds.
             t.feed.declared_length = std::size_t{1} << 40;
         },
         false},
        {"entry outside the folder",
         [](UpdateCommands& t) {
             auto entries = quorvane_test::installation_entries("1.2.0");
             // A tar entry that would land outside the installation folder.
             entries.push_back({quorvane_test::TarEntry::Type::File, "../escaped", "x"});
             t.publish("1.2.0", "1.2.0", entries);
         },
         false},
    };
    const auto key_text = key.public_text();
    for (const auto& c : cases) {
        // Both reset each case, because earlier cases change the key and the announced length.
        options().public_key = key_text;
        feed.declared_length.reset();
        c.prepare(*this);
        ASSERT_TRUE(call("update_check").ok) << c.name;
        capture.clear();
        auto installed = call("update_install");
        EXPECT_FALSE(installed.ok) << c.name;
        if (c.version_unverified) {
            EXPECT_EQ(installed.json,
                      error_json(AppErrorCode::Network,
                                 "Couldn't verify the update's version, so it wasn't installed. Try again later, or "
                                 "download the latest version from the website."));
            std::vector<std::string> warnings;
            for (const auto& line : capture.lines("quorvane_lib::app::updates")) {
                if (line.level == logging::Level::Warn) warnings.push_back(line.message);
            }
            // The loopback feed is plain http, which is said but not refused: the signature guards the package.
            EXPECT_EQ(warnings, (std::vector<std::string>{
                                    "the update download URL " + feed.base() +
                                        "/package.tar.gz does not use the `https` protocol",
                                    "拒绝安装更新：the signature was made for version 1.1.0, the release is 1.2.0"}));
        } else {
            EXPECT_NE(installed.json.find("Update failed: "), std::string::npos) << c.name << installed.json;
        }
        EXPECT_TRUE(installation_untouched()) << c.name;
        // The "../escaped" entry would land here if it were unpacked.
        EXPECT_FALSE(fs::exists(dir.path() / "escaped")) << c.name;
        const auto left = beside();
        // gtest builds the message only when the check fails, so left.front() is only read when
        // something was left.
        EXPECT_TRUE(left.empty()) << c.name << ": " << left.front();
        // Every refusal also empties the slot.
        EXPECT_NE(call("update_install").json.find("No update is ready"), std::string::npos) << c.name;
    }
    EXPECT_TRUE(restarted.empty());
}

TEST_F(UpdateCommands, WithoutContentLengthTheTotalIsNull) {
    publish("1.2.0", "1.2.0");
    // The package is served without Content-Length, so no total is known.
    feed.with_length = false;
    ASSERT_TRUE(call("update_check").ok);
    ASSERT_TRUE(call("update_install").ok);
    auto events = progress();
    // The noise makes the package arrive in more than one piece, so there are several events.
    ASSERT_GE(events.size(), 2u);
    std::uint64_t last = 0;
    for (const auto& payload : events) {
        auto json = nlohmann::json::parse(payload);
        EXPECT_TRUE(json["total"].is_null()) << payload;
        // Each event reports strictly more bytes than the one before.
        EXPECT_GT(json["downloaded"].get<std::uint64_t>(), last);
        last = json["downloaded"].get<std::uint64_t>();
    }
    EXPECT_EQ(last, feed.package.size());
}

TEST_F(UpdateCommands, ADownloadOverTheLimitFailsAndEmptiesTheSlot) {
    publish("1.2.0", "1.2.0");
    // With a 150 ms pause per piece, three pauses (450 ms) already pass the 400 ms limit.
    feed.piece_pause = std::chrono::milliseconds(150);
    options().fetch.limit = std::chrono::milliseconds(400);  // scaled down from 20 s
    ASSERT_TRUE(call("update_check").ok);
    auto installed = call("update_install");
    EXPECT_FALSE(installed.ok);
    EXPECT_NE(installed.json.find("Update failed: "), std::string::npos) << installed.json;
    EXPECT_TRUE(installation_untouched());
    // A timed-out download empties the slot as a refusal does.
    EXPECT_NE(call("update_install").json.find("No update is ready"), std::string::npos);
}

// A file system of 1 MiB of its own (tmpfs), holding the installation: each way a package can
// fill it is refused with the installation as it was and nothing left beside it.
TEST_F(UpdateCommands, AFullDiskFailsTheInstallAndLeavesNothingBehind) {
    const fs::path small = dir.path() / "small";
    fs::create_directories(small);
    // Mounting needs root; otherwise the test is skipped rather than failed.
    if (mount("quorvane-test", small.c_str(), "tmpfs", 0, "size=1m") != 0) {
        GTEST_SKIP() << "mounting a small file system needs root: " << std::strerror(errno);
    }
    // Detaches the mount when the test leaves its scope, including when an ASSERT returns early.
    struct Unmount {
        fs::path at;
        ~Unmount() { umount2(at.c_str(), MNT_DETACH); }
    } unmount{small};
    const fs::path app = small / "app";
    fs::create_directories(app / "share/icons");
    fs::create_directories(app / "bin");
    std::ofstream(app / "bin/quorvane") << "old program";
    fs::permissions(app / "bin/quorvane", fs::perms(0755));
    // The updater now works on the copy inside the 1 MiB file system.
    options().installation = app;

    // 2 MiB of noise (2<<20) does not compress, so the package alone is bigger than the whole
    // disk.
    std::string noise(2 << 20, '\0');
    std::uint32_t state = 99;
    for (auto& byte : noise) byte = static_cast<char>((state = state * 1664525u + 1013904223u) >> 24);
    struct Case {
        const char* name;
        std::string file;  // one more file in the package, beside the program
        bool with_length;
        const char* says;
    } cases[] = {
        {"announced larger than the free space", noise, true, "not enough free space for the package"},
        {"filling the disk while it arrives", noise, false, "writing the package failed: No space left on device"},
        // Zeros pack into a few KiB: only unpacking fills the disk.
        {"filling the disk while it is unpacked", std::string(3 << 20, '\0'), true, "No space left on device"},
    };
    for (const auto& c : cases) {
        auto entries = quorvane_test::installation_entries("1.2.0");
        entries.push_back({quorvane_test::TarEntry::Type::File, "share/big", c.file});
        publish("1.2.0", "1.2.0", entries);
        feed.with_length = c.with_length;
        ASSERT_TRUE(call("update_check").ok) << c.name;
        auto installed = call("update_install");
        EXPECT_FALSE(installed.ok) << c.name;
        EXPECT_NE(installed.json.find(c.says), std::string::npos) << c.name << ": " << installed.json;
        EXPECT_EQ(read_whole(app / "bin/quorvane"), "old program") << c.name;
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(small)) names.push_back(entry.path().filename().string());
        // Only the installation remains on the small disk: no package, staging folder or lock.
        EXPECT_EQ(names, std::vector<std::string>{"app"}) << c.name;
    }
    EXPECT_TRUE(restarted.empty());
}

TEST_F(UpdateCommands, AnInstallationOfOnlyTheProgramIsReplacedToo) {
    // Copied in by hand: bin/quorvane and nothing else, no share/ at all.
    fs::remove_all(installation / "share");
    publish("1.2.0", "1.2.0");
    ASSERT_TRUE(call("update_check").ok);
    auto installed = call("update_install");
    ASSERT_TRUE(installed.ok) << installed.json;
    // The new version's share folder appears even though the old installation had none.
    EXPECT_EQ(read_whole(installation / "share/icons/version.txt"), "1.2.0");
    EXPECT_EQ(restarted, std::vector<fs::path>{installation / "bin/quorvane"});
}

TEST_F(UpdateCommands, AnInstallWhileAnotherProgramUpdatesTheSameInstallationChangesNothing) {
    publish("1.2.0", "1.2.0");
    ASSERT_TRUE(call("update_check").ok);
    // A program on another data folder, started from the same installation, is updating it.
    auto other = quorvane_lib::framework::updater::UpdateLock::try_take(installation);
    ASSERT_TRUE(other);
    const auto before = feed.requests().size();
    auto installed = call("update_install");
    EXPECT_FALSE(installed.ok);
    EXPECT_NE(installed.json.find("another update of this installation is under way"), std::string::npos)
        << installed.json;
    // The refusal comes before the package is requested.
    EXPECT_EQ(feed.requests().size(), before) << "nothing is downloaded";
    EXPECT_TRUE(installation_untouched());
    EXPECT_TRUE(restarted.empty());
}

TEST_F(UpdateCommands, AnInstallationThatCannotBeReplacedFailsBeforeDownloading) {
    // A missing folder, and a program installed into a shared prefix such as /usr or ~/.local:
    // swapping that folder would take everything beside the program along.
    struct Case {
        const char* name;
        std::vector<std::string> extra_files;
    } cases[] = {
        {"missing folder", {}},
        {"other folders beside bin and share", {"lib/libother.so", "include/other.h"}},
        {"other programs in bin", {"bin/other-program"}},
        {"other data in share", {"share/com.quorvane/library.sqlite3"}},
    };
    // A fresh shared prefix each case, holding the program, a desktop entry and the case's extra
    // files.
    for (const auto& c : cases) {
        TempDir shared;
        shared.write("bin/quorvane", "old program");
        shared.write("share/applications/com.quorvane.desktop", "[Desktop Entry]");
        for (const auto& file : c.extra_files) shared.write(file, "someone else's");
        publish("1.2.0", "1.2.0");
        ASSERT_TRUE(call("update_check").ok) << c.name;
        // Set after the check, and the check is asserted to succeed even with the previous case's
        // installation in place, so only the install looks at the folder. The case without extra
        // files points at a folder that does not exist.
        options().installation = c.extra_files.empty() ? dir.path() / "not-installed-here" : shared.path();
        const auto before = feed.requests().size();
        auto installed = call("update_install");
        EXPECT_FALSE(installed.ok) << c.name;
        EXPECT_NE(installed.json.find("Update failed: "), std::string::npos) << c.name << installed.json;
        // Every case fails before the package is requested.
        EXPECT_EQ(feed.requests().size(), before) << c.name << ": the package was requested";
        // Nothing that belongs to others in the prefix is changed.
        for (const auto& file : c.extra_files) EXPECT_EQ(read_whole(shared / file), "someone else's") << c.name;
    }
}

}  // namespace
