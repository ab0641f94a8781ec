#pragma once
// One window's page over loopback: the embedded page with the content-security policy, the page's
// calls into the web channel (judged by the window this server stands for, never by anything the
// request says), the events the framework delivers to that window, and local media under
// /__harness/asset/ for paths the application's asset scope allows.

#include <memory>
#include <string>
#include <thread>

#include <httplib.h>

#include "framework/asset_scope.hpp"
#include "framework/headless/backend.hpp"

namespace quorvane_e2e {

class PageServer {
public:
    PageServer(std::string label, quorvane_lib::framework::headless::HeadlessBackend& backend, std::string csp,
               const quorvane_lib::framework::AssetScope& assets);
    ~PageServer();
    PageServer(const PageServer&) = delete;
    PageServer& operator=(const PageServer&) = delete;

    /// Binds 127.0.0.1 on a free port and serves on a thread of its own; returns the port, or -1.
    int start();

private:
    void routes();

    std::string label_;
    quorvane_lib::framework::headless::HeadlessBackend& backend_;
    std::string csp_;
    const quorvane_lib::framework::AssetScope& assets_;
    httplib::Server server_;
    std::thread thread_;
};

}  // namespace quorvane_e2e
