// The end-to-end harness: the real native side of Quorvane on the headless backend, with its three
// windows, each served to a real browser on its own loopback origin. Test-only; never installed.
//
//   quorvane_e2e_harness --data <folder>
//
// The data folder stands in for the user's home data and state folders. When the servers are up,
// one JSON line names each window's port (and "stray", a page of no window); the harness ends when
// its standard input closes.
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "harness_app.hpp"
#include "page_server.hpp"

int main(int argc, char** argv) {
    std::string data;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::string(argv[i]) == "--data") data = argv[i + 1];
    }
    if (data.empty()) {
        std::fprintf(stderr, "usage: quorvane_e2e_harness --data <folder>\n");
        return 2;
    }
    // The program resolves its folders from the XDG variables; point them into the test's folder.
    setenv("XDG_DATA_HOME", (data + "/share").c_str(), 1);
    setenv("XDG_STATE_HOME", (data + "/state").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (data + "/config").c_str(), 1);

    auto app = quorvane_e2e::start_app();
    if (!app) {
        std::fprintf(stderr, "harness: the application did not start: %s\n", app.error().c_str());
        return 1;
    }

    nlohmann::json ports = nlohmann::json::object();
    std::vector<std::unique_ptr<quorvane_e2e::PageServer>> servers;
    for (const char* label : {"main", "carousel", "desktop", "stray"}) {
        servers.push_back(std::make_unique<quorvane_e2e::PageServer>(label, *app->backend, app->csp, app->app.asset_scope()));
        const int port = servers.back()->start();
        if (port < 0) {
            std::fprintf(stderr, "harness: no loopback port for %s\n", label);
            return 1;
        }
        ports[label] = port;
    }
    std::cout << ports.dump() << std::endl;

    while (std::cin.get() != std::char_traits<char>::eof()) {
    }
    servers.clear();
    return 0;
}
