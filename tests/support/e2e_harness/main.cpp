// The end-to-end harness: the real native side of Quorvane on the headless backend, with its three
// windows, each served to a real browser on its own loopback origin. Test-only; never installed.
//
//   quorvane_e2e_harness --data <folder> [--update-endpoint <url>] [--update-pubkey <base64 key>]
//                        [--update-settle-ms <ms>]
//                        [--civitai-endpoint <url>] [--civitai-ca <file>] [--civitai-images <origin>]
//                        [program arguments...]
//
// The data folder stands in for the user's home data and state folders. `--update-endpoint`
// (the release manifest's address, e.g. http://127.0.0.1:PORT/manifest.json) and
// `--update-pubkey` (the minisign public key, base64 of the key file as the build setting carries
// it, or the key file's text) point the self-update at a test's own loopback feed; without them
// the compiled-in feed holds. `--update-settle-ms` shortens (or lengthens) the time a program
// started by an update runs before it says that it does. The `--civitai-` options point the
// Civitai client at a test's own loopback TLS server: the images list's https address, the certificate that server presents, and
// the origin (https://127.0.0.1:PORT) whose host is the only image host and whose pictures the
// page may show; without them the program's own service holds.
//
// All arguments, these included, are handed to the program's start-up as its own (it ignores what
// it does not know), so a restart after an update brings the harness back with the same options.
// When the servers are up, one JSON line names each window's port (and "stray", a page of no
// window), "assets", the base of the program's asset server the pages load media from, and
// "pid", this process; a restarted harness prints its own line on the same output.
// The harness quits the program the way the tray does when its standard input closes. A later
// start on the same data folder hands its arguments to the harness that runs it and ends with 0.
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/run.hpp"
#include "framework/assets/asset_server.hpp"
#include "harness_app.hpp"
#include "library/picture/reduced_jpeg.hpp"
#include "library/probe/content_type.hpp"
#include "page_server.hpp"

int main(int argc, char** argv) {
    std::string data;
    quorvane_e2e::UpdateFeed feed;
    quorvane_e2e::CivitaiService civitai;
    const std::vector<std::string> args(argv, argv + argc);
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        if (option == "--data" && i + 1 < argc) {
            data = argv[++i];
        } else if (option == "--update-endpoint" && i + 1 < argc) {
            feed.endpoint = argv[++i];
        } else if (option == "--update-pubkey" && i + 1 < argc) {
            feed.public_key = argv[++i];
        } else if (option == "--update-settle-ms" && i + 1 < argc) {
            feed.settle = std::chrono::milliseconds(std::atoi(argv[++i]));
        } else if (option == "--civitai-endpoint" && i + 1 < argc) {
            civitai.endpoint = argv[++i];
        } else if (option == "--civitai-ca" && i + 1 < argc) {
            civitai.ca_file = argv[++i];
        } else if (option == "--civitai-images" && i + 1 < argc) {
            civitai.image_origin = argv[++i];
        }
    }
    if (data.empty()) {
        std::fprintf(stderr,
                     "usage: quorvane_e2e_harness --data <folder> [--update-endpoint <url>] "
                     "[--update-pubkey <base64 key>] [--civitai-endpoint <url>] [--civitai-ca <file>] "
                     "[--civitai-images <origin>] [program arguments...]\n");
        return 2;
    }
    // The program resolves its folders from the XDG variables; point them into the test's folder.
    setenv("XDG_DATA_HOME", (data + "/share").c_str(), 1);
    setenv("XDG_STATE_HOME", (data + "/state").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (data + "/config").c_str(), 1);

    auto app = quorvane_e2e::start_app(args, std::move(feed), std::move(civitai));
    if (!app) {
        // Status 0: a later start, handed to the program that runs, ends as the program's does.
        if (app.error() != 0) std::fprintf(stderr, "harness: the program did not start (status %d)\n", app.error());
        return app.error();
    }

    nlohmann::json ports = nlohmann::json::object();
    std::vector<std::unique_ptr<quorvane_e2e::PageServer>> servers;
    for (const char* label : {"main", "carousel", "desktop", "stray"}) {
        servers.push_back(std::make_unique<quorvane_e2e::PageServer>(label, *app->backend));
        const int port = servers.back()->bind();
        if (port < 0) {
            std::fprintf(stderr, "harness: no loopback port for %s\n", label);
            return 1;
        }
        ports[label] = port;
    }
    // Local media come from the program's own asset server, whose pictures the main window's page
    // may read as the program's page may (each window here has an origin of its own; only the main
    // window's reads pixels).
    namespace fw = quorvane_lib::framework;
    fw::assets::AssetServer assets(
        app->app.asset_scope(), quorvane_lib::library::probe::asset_content_type,
        "http://127.0.0.1:" + std::to_string(ports["main"].get<int>()), {},
        fw::assets::Reducer{quorvane_lib::library::picture::reducible_type, quorvane_lib::library::picture::reduced_jpeg});
    if (auto started = assets.start(); !started) {
        std::fprintf(stderr, "harness: the asset server did not start: %s\n", started.error().message.c_str());
        return 1;
    }
    for (auto& server : servers) server->serve(app->policy(assets.origin()));
    ports["assets"] = assets.base_url();
    ports["pid"] = getpid();
    std::cout << ports.dump() << std::endl;

    // Waits for the end of standard input, but also ends when the program quits by itself (after
    // an update its successor inherits the input and must not keep this process waiting).
    std::atomic<bool> quitting = false;
    std::thread input([&app, &quitting] {
        char buffer[256];
        while (!quitting) {
            pollfd in{STDIN_FILENO, POLLIN, 0};
            if (poll(&in, 1, 100) <= 0) continue;
            const ssize_t got = read(STDIN_FILENO, buffer, sizeof buffer);
            if (got == 0 || (got < 0 && errno != EINTR && errno != EAGAIN)) break;
        }
        if (!quitting) app->app.exit(0);
    });
    const int status = quorvane_lib::app::run_loop(app->app);
    quitting = true;
    input.join();
    servers.clear();
    return status;
}
