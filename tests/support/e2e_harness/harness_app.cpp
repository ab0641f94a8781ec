#include "harness_app.hpp"

#include <cstdio>
#include <string_view>

#include "app/run.hpp"
#include "app/updates/updates.hpp"
#include "civitai/client.hpp"
#include "config/identity.hpp"
#include "config/page_policy.hpp"
#include "window/carousel.hpp"
#include "window/desktop.hpp"

namespace quorvane_e2e {

namespace fw = quorvane_lib::framework;
using namespace quorvane_lib;

namespace {

// The production client with the parts a test serves itself swapped in. A test's server is on
// loopback, so no proxy of the environment may stand in between.
civitai::ClientOptions client_options(const CivitaiService& service) {
    auto options = civitai::production_options();
    if (service.endpoint) options.images_endpoint = *service.endpoint;
    if (service.ca_file) options.ca_file = *service.ca_file;
    if (service.image_origin) {
        const auto origin = civitai::Url::parse(*service.image_origin);
        const std::string host = origin ? origin->host() : *service.image_origin;
        options.image_hosts = {host, host};
    }
    if (service.endpoint || service.image_origin) options.system_proxy = false;
    return options;
}

// The page may show pictures and clips from the test's image origin wherever it may show them
// from the Civitai image servers; everything else about the policy stays the program's.
std::string allow_image_origin(const std::string& policy, const std::optional<std::string>& origin) {
    if (!origin) return policy;
    std::string widened;
    std::string_view rest = policy;
    for (auto at = rest.find(config::kCivitaiHosts); at != std::string_view::npos; at = rest.find(config::kCivitaiHosts)) {
        const auto end = at + config::kCivitaiHosts.size();
        widened.append(rest.substr(0, end)).append(" ").append(*origin);
        rest.remove_prefix(end);
    }
    return widened.append(rest);
}

}  // namespace

tl::expected<StartedApp, int> start_app(std::vector<std::string> args, UpdateFeed feed, CivitaiService civitai) {
    fw::headless::HeadlessBackend* backend = nullptr;
    app::ProgramOptions options;
    options.args = std::move(args);
    options.make_backend = [&backend]() -> std::unique_ptr<fw::Backend> {
        auto made = std::make_unique<fw::headless::HeadlessBackend>();
        backend = made.get();
        return made;
    };
    // The harness stands in for a desktop whose inhibitor grants every request.
    options.steps.keep_awake = [](std::stop_token) -> quorvane_lib::platform::keep_awake::Taken {
        return std::make_unique<quorvane_lib::platform::keep_awake::Lock>();
    };
    if (feed.settle) options.settle = *feed.settle;
    // Everything else about the updater (version, installation, time limit) stays the program's own.
    options.steps.register_pending_update = [feed = std::move(feed)](const fw::AppHandle& app) {
        auto updater = app::updates::UpdaterOptions::from_configuration();
        if (feed.endpoint) updater.endpoints = {*feed.endpoint};
        if (feed.public_key) updater.public_key = *feed.public_key;
        app::updates::manage(app, std::move(updater));
    };
    options.steps.create_civitai_client = [client = client_options(civitai)](const fw::AppHandle& app) -> Result<void> {
        auto made = civitai::CivitaiClient::create(config::kVersion, client);
        if (!made) return fail(made.error());
        app.manage(std::make_shared<civitai::CivitaiClient>(std::move(*made)));
        return {};
    };
    auto started = app::start_program(std::move(options));
    if (auto* status = std::get_if<int>(&started)) return tl::unexpected(*status);
    auto app = std::get<app::StartedProgram>(started).app;
    if (auto shown = window::carousel::show(app); !shown) {
        std::fprintf(stderr, "harness: the carousel did not open: %s\n", shown.error().message().c_str());
    }
    if (auto opened = window::desktop::open(app); !opened) {
        std::fprintf(stderr, "harness: the desktop background did not open: %s\n", opened.error().message().c_str());
    }
    return StartedApp{app, backend, [image_origin = civitai.image_origin](std::string_view asset_origin) {
                          return allow_image_origin(config::content_security_policy({asset_origin, ""}), image_origin);
                      }};
}

}  // namespace quorvane_e2e
