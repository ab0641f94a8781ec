#pragma once
// Starts the program through its own start-up code on the headless backend, then opens the
// carousel and the desktop background the way the program does, so all three windows exist.

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <tl/expected.hpp>

#include "framework/headless/app.hpp"

namespace quorvane_e2e {

struct StartedApp {
    quorvane_lib::framework::AppHandle app;
    quorvane_lib::framework::headless::HeadlessBackend* backend;
    // The page's content-security policy, as the application serves it with its media from the
    // asset server at `asset_origin`.
    std::function<std::string(std::string_view asset_origin)> policy;
};

/// Where the self-update looks for releases, when a test serves its own feed; unset parts keep
/// what the build compiled in.
struct UpdateFeed {
    std::optional<std::string> endpoint;    // the manifest's address, {{target}} and {{arch}} filled in
    std::optional<std::string> public_key;  // minisign key file text, or its base64
    // How long a program started by an update turns before it says that it runs.
    std::optional<std::chrono::milliseconds> settle;
};

/// The Civitai service a test serves itself over loopback TLS; unset parts keep the program's own.
struct CivitaiService {
    std::optional<std::string> endpoint;      // the images list, e.g. https://127.0.0.1:PORT/api/v1/images
    std::optional<std::string> ca_file;       // the certificate the test's server presents
    // e.g. https://127.0.0.1:PORT: its host becomes the only image host, and the page may show
    // pictures and clips from this origin besides the Civitai image servers.
    std::optional<std::string> image_origin;
};

/// `args` are the program's arguments (the program path first). An exit status is returned when
/// the start ended without a running program.
tl::expected<StartedApp, int> start_app(std::vector<std::string> args, UpdateFeed feed = {},
                                        CivitaiService civitai = {});

}  // namespace quorvane_e2e
