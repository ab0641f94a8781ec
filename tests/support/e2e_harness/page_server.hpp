#pragma once
// One window's page over loopback: the embedded page with the content-security policy, the page's
// calls into the web channel (judged by the window this server stands for, never by anything the
// request says), the events the framework delivers to that window, and the tray's menu as a user
// picks from it. Local media come from the program's own asset server, on an origin of its own, as
// in the program.

#include <memory>
#include <string>
#include <thread>

#include <httplib.h>

#include "framework/headless/backend.hpp"

namespace quorvane_e2e {

class PageServer {
public:
    PageServer(std::string label, quorvane_lib::framework::headless::HeadlessBackend& backend);
    ~PageServer();
    PageServer(const PageServer&) = delete;
    PageServer& operator=(const PageServer&) = delete;

    /// Binds 127.0.0.1 on a free port; returns the port, or -1.
    int bind();
    /// Serves on a thread of its own, the page with the policy `csp`.
    void serve(std::string csp);

private:
    void routes();

    std::string label_;
    quorvane_lib::framework::headless::HeadlessBackend& backend_;
    std::string csp_;  // set before the server serves
    httplib::Server server_;
    std::thread thread_;
};

}  // namespace quorvane_e2e
