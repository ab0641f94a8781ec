// The GTK backend's demo program: opens the demo window and lists what its page checks.
// `--exit-when-done` leaves once the page has run every check (exit code 0). An image and a
// video file may follow: their folder is granted and the page shows them.
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "framework/gtk/demo/demo_app.hpp"

int main(int argc, char** argv) {
    int next = 1;
    bool exit_when_done = argc > next && std::strcmp(argv[next], "--exit-when-done") == 0;
    if (exit_when_done) ++next;
    quorvane_lib::framework::gtk::GtkBackend* backend = nullptr;
    quorvane_gtk_demo::Setup setup;
    if (argc > next + 1) {
        setup.image_path = std::filesystem::absolute(argv[next]).string();
        setup.video_path = std::filesystem::absolute(argv[next + 1]).string();
        setup.media_folder = std::filesystem::path(setup.image_path).parent_path();
        if (std::filesystem::path(setup.video_path).parent_path() != setup.media_folder) {
            std::fprintf(stderr, "demo: the image and the video must be in one folder\n");
            return 2;
        }
    }
    setup.on_report = [&](const std::string& name, const std::string& value) {
        std::printf("%s: %s\n", name.c_str(), value.c_str());
        std::fflush(stdout);
        if (exit_when_done && name == "done" && backend != nullptr) backend->quit(0);
    };
    auto started = quorvane_gtk_demo::start(std::move(setup));
    if (!started) {
        std::fprintf(stderr, "demo: %s\n", started.error().message.c_str());
        return 1;
    }
    backend = started->backend;
    return backend->run_loop();
}
