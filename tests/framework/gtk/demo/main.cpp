// The GTK backend's demo program: opens the demo window and lists what its page checks.
// `--exit-when-done` leaves once the page has run every check (exit code 0).
#include <cstdio>
#include <cstring>

#include "framework/gtk/demo/demo_app.hpp"

int main(int argc, char** argv) {
    bool exit_when_done = argc > 1 && std::strcmp(argv[1], "--exit-when-done") == 0;
    quorvane_lib::framework::gtk::GtkBackend* backend = nullptr;
    quorvane_gtk_demo::Setup setup;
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
