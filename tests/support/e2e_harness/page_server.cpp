#include "page_server.hpp"

#include <algorithm>
#include <chrono>
#include <future>

#include <nlohmann/json.hpp>

#include "app/embedded_frontend.hpp"

namespace quorvane_e2e {

namespace ef = quorvane_lib::app::embedded_frontend;
using quorvane_lib::framework::Reply;

namespace {
// A page's long poll for events returns after this long without news, so it notices a stopped harness.
constexpr auto poll_limit = std::chrono::seconds(1);
constexpr auto poll_step = std::chrono::milliseconds(10);
constexpr auto call_limit = std::chrono::seconds(60);
}  // namespace

PageServer::PageServer(std::string label, quorvane_lib::framework::headless::HeadlessBackend& backend)
    : label_(std::move(label)), backend_(backend) {
    routes();
}

PageServer::~PageServer() {
    server_.stop();
    if (thread_.joinable()) thread_.join();
}

int PageServer::bind() { return server_.bind_to_any_port("127.0.0.1"); }

void PageServer::serve(std::string csp) {
    csp_ = std::move(csp);
    thread_ = std::thread([this] { server_.listen_after_bind(); });
}

void PageServer::routes() {
    server_.Get(R"(/(index\.html)?|/assets/[^/]+)", [this](const httplib::Request& request, httplib::Response& response) {
        auto file = ef::serve(request.path);
        if (!file) {
            response.status = 404;
            return;
        }
        response.set_header("Content-Security-Policy", csp_);
        response.set_header("Cache-Control", "no-store");
        response.set_content(std::move(file->body), file->content_type.c_str());
    });

    // ?command=NAME with the page's argument text as the body, handed to the web channel byte for
    // byte -> {"ok", "json", "events"}: the web channel's answer as the page would get it, and how
    // many events this window had been sent when it came. A web view hears those events before
    // the answer (both run on its main loop in order); the page's host keeps that order with it.
    server_.Post("/__harness/call", [this](const httplib::Request& request, httplib::Response& response) {
        const auto command = request.get_param_value("command");
        if (command.empty()) {
            response.status = 400;
            return;
        }
        auto future = backend_.invoke(label_, command, request.body);
        if (future.wait_for(call_limit) != std::future_status::ready) {
            response.status = 504;
            return;
        }
        const Reply reply = future.get();
        const nlohmann::json out{{"ok", reply.ok}, {"json", reply.json}, {"events", backend_.delivered(label_).size()}};
        response.set_content(out.dump(), "application/json");
    });

    // The answer the next folder dialog gives: {"path": "/some/folder"} or {"cancel": true}.
    server_.Post("/__harness/dialog", [this](const httplib::Request& request, httplib::Response& response) {
        auto body = nlohmann::json::parse(request.body, nullptr, false);
        auto& dialogs = backend_.scripted_dialogs();
        if (body.is_object() && body.value("cancel", false)) {
            dialogs.push_cancel();
        } else if (body.is_object() && body.contains("path") && body["path"].is_string()) {
            dialogs.push_path(body["path"].get<std::string>());
        } else {
            response.status = 400;
            return;
        }
        response.set_content("{}", "application/json");
    });

    // ?item=ID: the user chose that item of the tray's menu ("quit" quits as the user does).
    server_.Post("/__harness/tray", [this](const httplib::Request& request, httplib::Response& response) {
        const auto item = request.get_param_value("item");
        if (item.empty()) {
            response.status = 400;
            return;
        }
        backend_.desktop().choose_tray_item(item);
        response.set_content("{}", "application/json");
    });

    // Events delivered to this window from index `from` on; waits a little when there are none yet.
    server_.Get("/__harness/events", [this](const httplib::Request& request, httplib::Response& response) {
        size_t from = 0;
        try {
            from = std::stoul(request.get_param_value("from"));
        } catch (...) {
            response.status = 400;
            return;
        }
        const auto deadline = std::chrono::steady_clock::now() + poll_limit;
        auto delivered = backend_.delivered(label_);
        while (delivered.size() <= from && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(poll_step);
            delivered = backend_.delivered(label_);
        }
        nlohmann::json items = nlohmann::json::array();
        for (size_t i = from; i < delivered.size(); ++i) {
            items.push_back({{"event", delivered[i].event},
                             {"payload", delivered[i].payload},
                             {"listeners", delivered[i].listeners}});
        }
        const nlohmann::json out{{"next", std::max(from, delivered.size())}, {"deliveries", items}};
        response.set_content(out.dump(), "application/json");
    });
}

}  // namespace quorvane_e2e
