/*
 * Builds the demo application on the GTK backend. The page's two files are read from the folder
 * QUORVANE_GTK_DEMO_PAGE. The page operations and the demo commands are granted to the demo
 * window, and handle answers the demo commands. The app is built with the program's media types
 * and content security policy. Then the media folder, if any, is granted to the asset scope, and
 * the one window is opened. The Setup is shared between the command handler and start.
 */
#include "framework/gtk/demo/demo_app.hpp"

#include <fstream>
#include <iterator>
#include <map>
#include <thread>

#include <nlohmann/json.hpp>

#include "config/page_policy.hpp"
#include "library/probe/content_type.hpp"

namespace quorvane_gtk_demo {

namespace fw = quorvane_lib::framework;

namespace {

std::optional<fw::gtk::PageFile> page_file(std::string_view path) {
    // Maps each page path the window may ask for to its file name on disk and its content type.
    // Any other path is not served.
    static const std::map<std::string_view, std::pair<const char*, const char*>> files = {
        {"/demo.html", {"demo.html", "text/html; charset=utf-8"}},
        {"/demo.js", {"demo.js", "text/javascript; charset=utf-8"}},
    };
    auto found = files.find(path);
    if (found == files.end()) return std::nullopt;
    // The file is read in binary mode on every request, so its bytes reach the page unchanged.
    std::ifstream in(std::string(QUORVANE_GTK_DEMO_PAGE) + "/" + found->second.first, std::ios::binary);
    if (!in) return std::nullopt;
    return fw::gtk::PageFile{found->second.second, std::string(std::istreambuf_iterator<char>(in), {})};
}

fw::GrantTable grants() {
    fw::GrantTable table;
    // Every page operation is granted to the demo window by its label.
    for (std::string_view command : fw::page_ops::all) table[std::string(command)] = {fw::Grant{{kWindowLabel}, {}, true}};
    for (const char* command : {"demo_echo", "demo_emit", "demo_fullscreen", "demo_hold", "demo_report", "demo_setup"}) {
        table[command] = {fw::Grant{{kWindowLabel}, {}, true}};
    }
    // Granted to another window only: a page that claims to be that window is still refused.
    table["demo_secret"] = {fw::Grant{{"other"}, {}, true}};
    return table;
}

// Answers the demo commands through the call's responder and returns true. It returns false for
// any other command.
bool handle(const Setup& setup, fw::Invocation& call) {
    const nlohmann::json& args = call.args.values;
    if (call.command == "demo_setup") {
        call.responder.resolve(nlohmann::json{{"scenario", setup.scenario},
                                              {"image", setup.image_path},
                                              {"video", setup.video_path}}
                                   .dump());
    } else if (call.command == "demo_echo") {
        call.responder.resolve(
            nlohmann::json{{"echo", args.value("text", "")}, {"window", call.window.label()}}.dump());
    } else if (call.command == "demo_emit") {
        // Emitted from another thread, as the program's jobs do.
        int count = args.value("count", 0);
        // The thread is detached and outlives the call, so it copies the app, the window label,
        // the count and the responder. The answer is given only after the last emit.
        std::thread([app = call.app, label = call.window.label(), count, responder = call.responder] {
            for (int i = 0; i < count; ++i) (void)app.emit_to(label, "demo-tick", std::to_string(i));
            responder.resolve("null");
        }).detach();
    } else if (call.command == "demo_fullscreen") {
        // Full screen is turned off when "on" is missing. A failure rejects the call with the
        // error's message.
        auto done = call.window.set_fullscreen(args.value("on", false));
        if (done) {
            call.responder.resolve("null");
        } else {
            call.responder.reject_text(done.error().message);
        }
    } else if (call.command == "demo_report") {
        // The value is passed as its JSON text, or as "null" when the page sent none. The call is
        // resolved even when no hook is set.
        if (setup.on_report) setup.on_report(args.value("name", ""), args.contains("value") ? args["value"].dump() : "null");
        call.responder.resolve("null");
    } else if (call.command == "demo_hold") {
        if (setup.on_hold) {
            // The responder is handed over unresolved, so the page's call stays pending until the
            // hook answers it.
            setup.on_hold(call.responder);
        } else {
            call.responder.resolve("null");
        }
    } else if (call.command == "demo_secret") {
        // A JSON string, so the page receives the text secret.
        call.responder.resolve("\"secret\"");
    } else {
        return false;
    }
    return true;
}

}  // namespace

fw::Result<fw::gtk::GtkApp> start(Setup setup) {
    fw::gtk::Options options;
    options.page = page_file;
    options.acceleration = setup.acceleration;
    // The program's own media types and policy, naming the asset server's origin.
    fw::gtk::PageAssets assets{quorvane_lib::library::probe::asset_content_type, [](std::string_view origin) {
                                   return quorvane_lib::config::content_security_policy({origin, ""});
                               }, {}};
    // Copied before the setup is moved into the shared pointer below.
    std::filesystem::path media = setup.media_folder;
    // Shared so every copy of the command handler reads the same Setup for as long as the app
    // keeps it.
    auto shared = std::make_shared<Setup>(std::move(setup));
    fw::Builder builder;
    builder.grants(grants()).commands([shared](fw::Invocation& call) { return handle(*shared, call); });
    auto started = fw::gtk::build(builder, std::move(options), std::move(assets));
    // A failed build is returned as it is, and nothing is granted or opened.
    if (!started) return started;
    // An empty media folder grants nothing, so the page's image and video checks have no folder to
    // load from.
    if (!media.empty()) started->app.asset_scope().allow_directory(media);
    fw::WindowSpec spec;
    spec.label = kWindowLabel;
    spec.title = "Quorvane GTK demo";
    spec.page = "/demo.html";
    spec.size = {900, 640};
    spec.min_size = fw::Size{400, 300};
    // A failed window turns the whole start into that window's error.
    if (auto made = started->app.create_window(spec); !made) return tl::unexpected(made.error());
    return started;
}

}  // namespace quorvane_gtk_demo
