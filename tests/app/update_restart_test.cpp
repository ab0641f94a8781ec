// The self-update end to end, through the program's own start-up: the end-to-end harness runs from
// a temporary installation, finds its next release on a loopback feed, installs it, and restarts
// through the start-up's Restart; the restarted program must answer "app_boot" with the new version.

#include <gtest/gtest.h>
#include <httplib.h>
#include <poll.h>
#include <signal.h>
#include <sodium.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "config/identity.hpp"
#include "support/release_feed.hpp"
#include "support/temp_dir.hpp"
#include "support/update_package.hpp"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using quorvane_test::read_whole;
using quorvane_test::TarEntry;

#if defined(QUORVANE_E2E_HARNESS) && defined(QUORVANE_E2E_HARNESS_NEXT)

constexpr auto line_limit = std::chrono::seconds(60);

// The harness processes of one test, read through their shared standard output. The first is
// this process's child; the restarted one is started by the first and, once the first has
// ended, handed to this process (a child subreaper), so both can be waited for and killed by pid.
class Harnesses {
  public:
    explicit Harnesses(const std::vector<std::string>& args) {
        prctl(PR_SET_CHILD_SUBREAPER, 1);
        int in[2];
        int out[2];
        if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        std::vector<char*> argv;
        for (const auto& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
        argv.push_back(nullptr);
        pid_t pid = 0;
        const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        close(in[0]);
        close(out[1]);
        input_ = in[1];
        output_ = out[0];
        if (spawned != 0)
            throw std::runtime_error("the harness did not start: " + std::string(std::strerror(spawned)));
        pids_.insert(pid);
        first_ = pid;
    }
    Harnesses(const Harnesses&) = delete;
    Harnesses& operator=(const Harnesses&) = delete;

    // Closing the input quits every harness; whatever still runs a moment later is killed, and
    // so is any process of theirs handed to this one.
    ~Harnesses() {
        close(input_);
        const auto deadline = Clock::now() + std::chrono::seconds(10);
        for (pid_t pid : pids_) {
            if (!wait_for(pid, deadline)) {
                kill(pid, SIGKILL);
                waitpid(pid, nullptr, 0);
            }
        }
        for (pid_t orphan : children()) {
            kill(orphan, SIGKILL);
            waitpid(orphan, nullptr, 0);
        }
        close(output_);
    }

    pid_t first() const { return first_; }

    // The next ready line of a harness ({"main": port, ..., "pid": pid}); nullopt when none came in time.
    std::optional<nlohmann::json> next_ready() {
        const auto deadline = Clock::now() + line_limit;
        while (true) {
            if (auto end = buffer_.find('\n'); end != std::string::npos) {
                auto line = nlohmann::json::parse(buffer_.substr(0, end), nullptr, false);
                buffer_.erase(0, end + 1);
                if (line.is_object() && line.contains("pid") && line["pid"].is_number_integer()) {
                    pids_.insert(line["pid"].get<pid_t>());
                    return line;
                }
                continue;
            }
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
            if (left <= 0) return std::nullopt;
            pollfd ready{output_, POLLIN, 0};
            if (poll(&ready, 1, static_cast<int>(left)) <= 0) continue;
            char piece[4096];
            const ssize_t got = read(output_, piece, sizeof piece);
            if (got <= 0) return std::nullopt;
            buffer_.append(piece, static_cast<std::size_t>(got));
        }
    }

    // The exit status of `pid`, once it has ended within `limit`.
    std::optional<int> exit_status(pid_t pid, std::chrono::seconds limit) {
        int status = 0;
        const auto deadline = Clock::now() + limit;
        while (Clock::now() < deadline) {
            const pid_t done = waitpid(pid, &status, WNOHANG);
            if (done == pid) {
                pids_.erase(pid);
                return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
            }
            if (done < 0) return std::nullopt;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return std::nullopt;
    }

  private:
    static bool wait_for(pid_t pid, Clock::time_point deadline) {
        while (Clock::now() < deadline) {
            const pid_t done = waitpid(pid, nullptr, WNOHANG);
            if (done == pid || done < 0) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }

    // This process's children other than the test's own: what a harness started and left behind.
    static std::vector<pid_t> children() {
        std::vector<pid_t> found;
        std::error_code error;
        for (fs::directory_iterator it("/proc", error), end; !error && it != end; it.increment(error)) {
            const std::string name = it->path().filename().string();
            if (name.find_first_not_of("0123456789") != std::string::npos) continue;
            std::ifstream stat(it->path() / "stat");
            std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
            // pid (comm) state ppid ...; the name in parentheses may hold blanks.
            const auto close_paren = text.rfind(')');
            if (close_paren == std::string::npos) continue;
            char state = 0;
            int parent = 0;
            if (std::sscanf(text.c_str() + close_paren + 1, " %c %d", &state, &parent) == 2 &&
                parent == getpid()) {
                found.push_back(static_cast<pid_t>(std::stoi(name)));
            }
        }
        return found;
    }

    int input_ = -1;
    int output_ = -1;
    pid_t first_ = 0;
    std::set<pid_t> pids_;
    std::string buffer_;
};

// A page call to the harness's window `port`: {"ok", "json"} as the web channel answered it.
std::optional<nlohmann::json> call(int port, const std::string& command) {
    httplib::Client client("127.0.0.1", port);
    client.set_read_timeout(std::chrono::seconds(60));
    auto response = client.Post("/__harness/call?command=" + command, "{}", "application/json");
    if (!response || response->status != 200) return std::nullopt;
    auto reply = nlohmann::json::parse(response->body, nullptr, false);
    if (!reply.is_object()) return std::nullopt;
    return reply;
}

// A harness build without its debug information: the program the installation and the package
// carry (the same code, a fraction of the bytes).
std::string stripped(const fs::path& program, const fs::path& into) {
    quorvane_test::run_or_throw("strip -o '" + into.string() + "' '" + program.string() + "'");
    return read_whole(into);
}

std::string base64(const std::string& bytes) {
    std::string out(sodium_base64_encoded_len(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()),
                      bytes.size(), sodium_base64_VARIANT_ORIGINAL);
    out.resize(std::strlen(out.c_str()));
    return out;
}

// An installation of Quorvane's own: the program, its desktop entry and an icon.
std::vector<TarEntry> installation(const std::string& program) {
    return {{TarEntry::Type::Folder, "bin", "", 0755},
            {TarEntry::Type::File, "bin/quorvane", program, 0755},
            {TarEntry::Type::Folder, "share", "", 0755},
            {TarEntry::Type::Folder, "share/applications", "", 0755},
            {TarEntry::Type::File, "share/applications/com.quorvane.desktop",
             "[Desktop Entry]\nName=Quorvane\n", 0644},
            {TarEntry::Type::Folder, "share/icons", "", 0755},
            {TarEntry::Type::File, "share/icons/quorvane.svg", "<svg/>", 0644}};
}

TEST(UpdateRestart, AGoodPackageReplacesTheInstallationAndTheRestartedProgramAnswersWithTheNewVersion) {
    const std::string next_version = QUORVANE_E2E_NEXT_VERSION;
    quorvane_test::TempDir dir;
    const fs::path place = dir / "opt";
    const fs::path installed = place / "quorvane";
    fs::create_directories(place);

    // The running installation holds this build; the release holds the next one.
    const std::string old_program = stripped(QUORVANE_E2E_HARNESS, dir / "old");
    for (const auto& entry : installation(old_program)) {
        const fs::path path = installed / entry.name;
        if (entry.type == TarEntry::Type::Folder) {
            fs::create_directories(path);
        } else {
            std::ofstream(path, std::ios::binary) << entry.contents;
        }
        fs::permissions(path, static_cast<fs::perms>(entry.mode));
    }
    const std::string new_program = stripped(QUORVANE_E2E_HARNESS_NEXT, dir / "next");
    ASSERT_NE(new_program, old_program);
    const fs::path package = dir / "release.tar.gz";
    quorvane_test::write_tar_gz(package, installation(new_program));
    const quorvane_test::SigningKey key(dir.path(), "release");
    quorvane_test::ReleaseFeed feed;
    feed.offer(next_version, package, key.sign(package, "timestamp:1 version:" + next_version));

    Harnesses harnesses({(installed / "bin/quorvane").string(), "--data", (dir / "data").string(),
                         "--update-endpoint", feed.endpoint(), "--update-pubkey", base64(key.public_text())});
    auto first = harnesses.next_ready();
    ASSERT_TRUE(first) << "the installed program did not come up";
    ASSERT_EQ((*first)["pid"].get<pid_t>(), harnesses.first());
    const int first_main = (*first)["main"].get<int>();

    auto checked = call(first_main, "update_check");
    ASSERT_TRUE(checked && (*checked)["ok"] == true) << (checked ? checked->dump() : "no answer");
    EXPECT_EQ(nlohmann::json::parse((*checked)["json"].get<std::string>()),
              nlohmann::json({{"version", next_version},
                              {"currentVersion", quorvane_lib::config::kVersion},
                              {"notes", "Faster scans."}}));

    // The program ends while this call is open, so it may never be answered; an answer can
    // only be a failure worth showing.
    auto install = call(first_main, "update_install");
    EXPECT_TRUE(!install || (*install)["ok"] == true) << install->dump();

    auto restarted = harnesses.next_ready();
    ASSERT_TRUE(restarted) << "no program came up after the update";
    EXPECT_NE((*restarted)["pid"].get<pid_t>(), harnesses.first());
    EXPECT_EQ(harnesses.exit_status(harnesses.first(), std::chrono::seconds(30)), 0)
        << "the old program did not end";

    auto boot = call((*restarted)["main"].get<int>(), "app_boot");
    ASSERT_TRUE(boot && (*boot)["ok"] == true) << (boot ? boot->dump() : "no answer");
    EXPECT_EQ(nlohmann::json::parse((*boot)["json"].get<std::string>())["version"], next_version);

    EXPECT_EQ(read_whole(installed / "bin/quorvane"), new_program);
    // Nothing is left beside the installation: no staging folder, no old copy, no package.
    std::vector<std::string> beside;
    for (const auto& entry : fs::directory_iterator(place))
        beside.push_back(entry.path().filename().string());
    EXPECT_EQ(beside, std::vector<std::string>{"quorvane"});
}

#else

TEST(UpdateRestart, NeedsTheEndToEndHarness) {
    GTEST_SKIP() << "the end-to-end harness is not part of this build";
}

#endif

}  // namespace
