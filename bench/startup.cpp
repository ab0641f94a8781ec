// Start-up time: from exec of a fresh process to the main page's "app_boot" answer, through the
// program's own start-up (single-instance check, context, setup, main window) on the headless
// backend, with an empty catalogue and with one of 1,000,000 rows whose folder the start-up scan
// then walks in the background. The floor beside it: exec of /bin/true in the same run.
//
//   bench_startup [runs]          (the child mode, `--child <home>`, is this program's own)
#include <fmt/format.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <string>
#include <vector>

#include "app/run.hpp"
#include "db/db.hpp"
#include "db/transaction.hpp"
#include "framework/headless/backend.hpp"

extern char** environ;

namespace {

using namespace quorvane_lib;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

[[noreturn]] void die(const std::string& why) {
    std::fprintf(stderr, "bench_startup: %s\n", why.c_str());
    std::exit(1);
}

// The child: starts the program, answers the main page's boot, says so, quits.
int child(const std::string& home) {
    setenv("XDG_DATA_HOME", (home + "/share").c_str(), 1);
    setenv("XDG_STATE_HOME", (home + "/state").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (home + "/config").c_str(), 1);
    framework::headless::HeadlessBackend* backend = nullptr;
    app::ProgramOptions options;
    options.args = {"quorvane"};
    options.make_backend = [&backend]() -> std::unique_ptr<framework::Backend> {
        auto made = std::make_unique<framework::headless::HeadlessBackend>();
        backend = made.get();
        return made;
    };
    auto started = app::start_program(std::move(options));
    if (!std::holds_alternative<app::StartedProgram>(started)) return 2;
    auto reply = backend->invoke("main", "app_boot").get();
    if (!reply.ok) return 3;
    std::fputs("booted\n", stdout);
    std::fflush(stdout);
    // Not timed: the start-up scan is cancelled at the quit.
    auto app = std::get<app::StartedProgram>(started).app;
    app.exit(0);
    return app::run_loop(app);
}

// Milliseconds from spawning `argv` to the first line on its standard output (or its end).
double spawn_until_line(const std::vector<std::string>& argv) {
    int out[2];
    if (::pipe(out) != 0) die("pipe failed");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid;
    const auto start = Clock::now();
    if (posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ) != 0)
        die("spawn failed: " + argv[0]);
    ::close(out[1]);
    char c;
    while (::read(out[0], &c, 1) == 1 && c != '\n') {
    }
    const auto elapsed = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    ::close(out[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    posix_spawn_file_actions_destroy(&actions);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) die("the child failed: " + argv.back());
    return elapsed;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// A catalogue of `rows` rows in one watched folder that holds a few real files, made once.
fs::path million_catalogue(const fs::path& cache, std::int64_t rows) {
    const auto file = cache / "library.sqlite3";
    const auto folder = cache / "pictures";
    if (fs::exists(file)) return file;
    fs::create_directories(folder);
    for (int i = 0; i < 10; ++i) std::ofstream(folder / fmt::format("{}.txt", i)) << "not media";
    {
        auto db = db::Db::open(cache / "building.sqlite3");
        if (!db) die("cannot make the catalogue: " + db.error().message());
        auto filled = db->write([&](db::Connection& c) {
            return db::transaction(c, [&](db::Connection& w) -> Result<void> {
                auto folder_row = w.prepare("INSERT INTO folders (path, added_at) VALUES (?1, 0)");
                if (!folder_row) return fail(folder_row.error());
                folder_row->bind_text(1, folder.string());
                if (auto ran = folder_row->run(); !ran) return ran;
                auto insert = w.prepare(
                    "INSERT INTO media (folder_id, path, kind, width, height, duration_ms, size, "
                    "modified_at) "
                    "VALUES (1, ?1, ?2, 640, 480, NULL, 1000, ?3)");
                if (!insert) return fail(insert.error());
                for (std::int64_t i = 0; i < rows; ++i) {
                    insert->reset();
                    insert->bind_text(1, fmt::format("{}/gone/{:07}.jpg", folder.string(), i));
                    insert->bind_text(2, i % 4 == 0 ? "video" : "image");
                    insert->bind_int(3, i);
                    if (auto ran = insert->run(); !ran) return ran;
                }
                return {};
            });
        });
        if (!filled) die("cannot fill the catalogue: " + filled.error().message());
    }  // closed before it is put in place
    fs::rename(cache / "building.sqlite3", file);
    return file;
}

// One measured start with a fresh home; `catalogue` is copied in first when given (not timed).
double one_start(const fs::path& self, const fs::path& scratch, const std::optional<fs::path>& catalogue) {
    fs::remove_all(scratch);
    const auto data = scratch / "share/com.quorvane";
    fs::create_directories(data);
    if (catalogue) fs::copy_file(*catalogue, data / "library.sqlite3");
    return spawn_until_line({self.string(), "--child", scratch.string()});
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::string(argv[1]) == "--child") return child(argv[2]);
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    const fs::path self = fs::canonical("/proc/self/exe");
    const fs::path cache = self.parent_path() / "startup-data";
    const fs::path scratch = self.parent_path() / "startup-run";

    std::printf("preparing a catalogue of 1,000,000 rows (cached in %s)\n", cache.c_str());
    const auto catalogue = million_catalogue(cache, 1'000'000);

    std::vector<double> floor, empty, million;
    for (int i = 0; i < runs; ++i) {
        floor.push_back(spawn_until_line({"/bin/true"}));
        empty.push_back(one_start(self, scratch, std::nullopt));
        million.push_back(one_start(self, scratch, catalogue));
    }
    fs::remove_all(scratch);
    const double floor_ms = median(floor), empty_ms = median(empty), million_ms = median(million);
    std::printf("exec of /bin/true:                  %8.1f ms (median of %d)\n", floor_ms, runs);
    std::printf("start to app_boot, empty catalogue: %8.1f ms (%.0fx the exec floor)\n", empty_ms,
                empty_ms / floor_ms);
    std::printf("start to app_boot, 1,000,000 rows:  %8.1f ms (%.2fx the empty start)\n", million_ms,
                million_ms / empty_ms);
    std::printf("goal: under 500 ms for both\n");
    std::printf("result: empty_ms=%.1f million_ms=%.1f floor_ms=%.1f\n", empty_ms, million_ms, floor_ms);
    return 0;
}
