#pragma once
// The GTK backend's demo: one window, labelled "demo", with a small page that calls commands,
// listens to an event, toggles full screen, tries to leave its origin and shows an image and a
// video from the asset server. The page reports what it saw through the command "demo_report".
// Test-only, never installed.

#include <filesystem>
#include <functional>
#include <string>

#include "framework/gtk/app.hpp"

namespace quorvane_gtk_demo {

inline constexpr const char* kWindowLabel = "demo";

struct Setup {
    // What the page runs: "all" shows every check on the page; a smoke test names one.
    std::string scenario = "all";
    // A folder granted to the page, and the files in it that the image and video checks load.
    std::filesystem::path media_folder;
    std::string image_path;
    std::string video_path;
    quorvane_lib::framework::gtk::HardwareAcceleration acceleration =
        quorvane_lib::framework::gtk::HardwareAcceleration::OnDemand;
    // Called on the main thread for every report: its name and its value as JSON text.
    std::function<void(const std::string& name, const std::string& value_json)> on_report;
    // Takes the answer of the page's "demo_hold" call, to be given later (or never).
    std::function<void(quorvane_lib::framework::Responder)> on_hold;
};

// Builds the application on the GTK backend and opens the demo window. Call on the thread that
// will run the main loop.
quorvane_lib::framework::Result<quorvane_lib::framework::gtk::GtkApp> start(Setup setup);

}  // namespace quorvane_gtk_demo
