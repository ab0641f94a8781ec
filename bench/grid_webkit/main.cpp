// Runs the grid benchmark page in WebKitGTK, in a window of the program's own GTK backend, so
// the grid is timed in the engine users run it in. The page (built by bench/grid) asks for its
// settings with "bench_setup", measures itself and hands its figures to "bench_report", which
// prints them as one JSON line and ends the program. Test-only; needs a display (Xvfb will do).
//
// Usage: bench_grid_webkit <built page folder> <items> <scroll step px> <warm-up step px>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include <nlohmann/json.hpp>

#include "config/page_policy.hpp"
#include "framework/gtk/app.hpp"
#include "framework/gtk/software_gl.hpp"
#include "library/picture/reduced_jpeg.hpp"
#include "library/probe/content_type.hpp"

namespace {

namespace fw = quorvane_lib::framework;
namespace fs = std::filesystem;

constexpr const char* kLabel = "bench";
// Generous: 100,000 items take about 4,400 frames, which a loaded machine without a GPU
// may draw at a few a second.
constexpr auto kTimeLimit = std::chrono::minutes(30);

std::optional<fw::gtk::PageFile> page_file(const fs::path& folder, std::string_view request) {
    const std::string relative = request == "/" ? "index.html" : std::string(request.substr(1));
    const fs::path path = (folder / relative).lexically_normal();
    // Only the built page's own files.
    if (relative.find("..") != std::string::npos || !fs::is_regular_file(path)) return std::nullopt;
    const std::string extension = path.extension().string();
    const char* type = extension == ".html" ? "text/html; charset=utf-8"
                       : extension == ".js" ? "text/javascript; charset=utf-8"
                       : extension == ".css" ? "text/css; charset=utf-8"
                                             : "application/octet-stream";
    std::ifstream in(path, std::ios::binary);
    return fw::gtk::PageFile{type, std::string(std::istreambuf_iterator<char>(in), {})};
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 5) {
        std::fprintf(stderr, "usage: %s <built page folder> <items> <scroll step px> <warm-up step px>\n", argv[0]);
        return 2;
    }
    // Painted as the program's pages are.
    quorvane_lib::framework::gtk::paint_pages_on_cpu_without_gpu();
    const fs::path folder = fs::absolute(argv[1]);
    const nlohmann::json setup = {
        {"items", std::atoi(argv[2])}, {"step", std::atoi(argv[3])}, {"warmupStep", std::atoi(argv[4])}};

    fw::GrantTable grants;
    for (std::string_view command : fw::page_ops::all) grants[std::string(command)] = {fw::Grant{{kLabel}, {}, true}};
    for (const char* command : {"bench_setup", "bench_report"}) grants[command] = {fw::Grant{{kLabel}, {}, true}};

    fw::gtk::GtkBackend* backend = nullptr;
    fw::Builder builder;
    builder.grants(grants).commands([&](fw::Invocation& call) {
        if (call.command == "bench_setup") {
            call.responder.resolve(setup.dump());
        } else if (call.command == "bench_report") {
            std::printf("%s\n", call.args.values.value("figures", nlohmann::json()).dump().c_str());
            std::fflush(stdout);
            call.responder.resolve("null");
            backend->quit(0);
        } else {
            return false;
        }
        return true;
    });

    fw::gtk::Options options;
    options.page = [folder](std::string_view path) { return page_file(folder, path); };
    // The program's own policy, so the page runs under the rules it meets in the program.
    fw::gtk::PageAssets assets{quorvane_lib::library::probe::asset_content_type,
                               [](std::string_view origin) {
                                   return quorvane_lib::config::content_security_policy({origin, ""});
                               },
                               {quorvane_lib::library::picture::reducible_type, quorvane_lib::library::picture::reduced_jpeg}};
    auto started = fw::gtk::build(builder, std::move(options), std::move(assets));
    if (!started) {
        std::fprintf(stderr, "grid benchmark: %s\n", started.error().message.c_str());
        return 1;
    }
    backend = started->backend;
    fw::WindowSpec spec;
    spec.label = kLabel;
    spec.title = "grid benchmark";
    spec.page = "/index.html";
    spec.size = {1280, 800};  // the viewport the Chromium run uses
    if (auto made = started->app.create_window(spec); !made) {
        std::fprintf(stderr, "grid benchmark: %s\n", made.error().message.c_str());
        return 1;
    }
    std::thread([backend] {
        std::this_thread::sleep_for(kTimeLimit);
        std::fprintf(stderr, "grid benchmark: the page reported nothing in time\n");
        backend->quit(3);
    }).detach();
    return backend->run_loop();
}
