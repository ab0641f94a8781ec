#include "app/entry.hpp"

#include <cstdlib>

#include "app/embedded_frontend.hpp"
#include "app/large_blocks.hpp"
#include "app/open_files.hpp"
#include "app/run.hpp"
#include "config/page_policy.hpp"
#include "config/window_icon.hpp"
#include "framework/assets/loopback_proxy.hpp"
#include "framework/gtk/app.hpp"
#include "framework/gtk/backend.hpp"
#include "framework/gtk/software_gl.hpp"
#include "library/picture/reduced_jpeg.hpp"
#include "library/probe/content_type.hpp"

namespace quorvane_lib {

namespace {

constexpr unsigned kWebMemoryLimitMib = 640;

// bench/window_fill weighs the reduced copies against a build of this program that serves every
// photo whole (its own target, never installed); the program itself always reduces.
#ifdef QUORVANE_WHOLE_PICTURES
constexpr bool kReducedCopies = false;
#else
constexpr bool kReducedCopies = true;
#endif

std::unique_ptr<framework::Backend> open_display() {
    framework::gtk::Options options;
    options.page = [](std::string_view path) -> std::optional<framework::gtk::PageFile> {
        auto served = app::embedded_frontend::serve(path);
        if (!served) return std::nullopt;
        return framework::gtk::PageFile{std::move(served->content_type), std::move(served->body)};
    };
    options.content_security_policy = config::content_security_policy({});
    // A library scrolled end to end passes thousands of pictures through the page. The engine's own
    // limit (the machine's memory, at most 3 GiB, looked at every 30 s) let the page process grow
    // past a gigabyte before it gave anything back; with this one it drops pictures no longer shown
    // once it passes a third of it, checked every two seconds. It never kills the page.
    options.web_memory = {kWebMemoryLimitMib, 2.0};
    const auto& icon = config::default_window_icon();
    options.window_icon = {config::kWindowIconSize, {icon.begin(), icon.end()}};
    auto backend = framework::gtk::GtkBackend::create(std::move(options));
    if (!backend) return nullptr;
    return std::move(*backend);
}

// The loopback asset server for local media; the page's policy names its origin.
framework::SetupHook asset_server(framework::Backend& backend) {
    return framework::gtk::page_assets_service(
        static_cast<framework::gtk::GtkBackend&>(backend),
        framework::gtk::PageAssets{library::probe::asset_content_type,
                                   [](std::string_view origin) { return config::content_security_policy({origin, ""}); },
                                   kReducedCopies ? framework::assets::Reducer{library::picture::reducible_type,
                                                                               library::picture::reduced_jpeg}
                                                  : framework::assets::Reducer{}});
}

}  // namespace

int run(int argc, char** argv) {
    app::return_large_blocks_to_the_system();
    // The desktop-background window needs X11's window types and input shapes; under Wayland GTK
    // then runs through XWayland. Set before any thread of ours reads the environment.
    setenv("GDK_BACKEND", "x11", 0);
    // WebKit keeps its own choice of renderer. Its DMA-BUF renderer (also on a virtual display
    // without a GPU) hands video frames to its compositor thread; without it every video frame waits
    // for the page's main thread while holding its sink's lock, and the engine's own restart of a
    // pipeline after buffering, a seek or a loop then waits for that lock on the main thread: the
    // window freezes for good with a few playing videos.
    // Video frames reach that compositor from memory rather than through GStreamer's own GL
    // context: on software GL the GL path at times left a paused video's first frame, and with it
    // every later update of the page, undrawn. A user's own setting wins.
    setenv("WEBKIT_GST_DISABLE_GL_SINK", "1", 0);
    // The engine by itself holds back a video scrolled out of view and then draws nothing of it
    // into a canvas: a grid clip's still, taken as it pauses out of view, would be empty, and its
    // tile a blank box once its pipeline is let go. The page pauses and releases those videos
    // itself, once their pipelines have settled, so the engine's own state changes on them are not
    // needed either. A user's own setting wins.
    setenv("WEBKIT_GST_ALLOW_PLAYBACK_OF_INVISIBLE_VIDEOS", "1", 0);
    framework::gtk::paint_pages_on_cpu_without_gpu();
    // The page's pictures come from the loopback asset server, which a user's HTTP proxy cannot
    // reach.
    framework::assets::exempt_loopback_from_proxies();
    app::raise_open_file_limit();
    app::ProgramOptions options;
    options.args.assign(argv, argv + argc);
    options.make_backend = open_display;
    options.services = asset_server;
    auto started = app::start_program(std::move(options));
    if (const int* status = std::get_if<int>(&started)) return *status;
    return app::run_loop(std::get<app::StartedProgram>(started).app);
}

}  // namespace quorvane_lib
