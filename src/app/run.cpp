#include "app/run.hpp"

#include <pthread.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <optional>

#include <fmt/format.h>

#include "app/dispatch.hpp"
#include "app/embedded_frontend.hpp"
#include "paths/paths.hpp"
#include "app/run_events.hpp"
#include "app/startup.hpp"
#include "app/updates/settle.hpp"
#include "app/updates/updates.hpp"
#include "config/asset_scope.hpp"
#include "config/permissions.hpp"
#include "framework/builder.hpp"
#include "framework/single_instance.hpp"
#include "framework/unique_fd.hpp"
#include "framework/updater/handover.hpp"
#include "logging/log.hpp"
#include "window/windows.hpp"

namespace quorvane_lib::app {

namespace {

constexpr std::string_view target = "quorvane_lib::app";
constexpr std::size_t context_stack_size = 8 * 1024 * 1024;

// What the framework is handed once: the page's grants and the asset scope.
struct AppContext {
    framework::GrantTable grants;
    framework::ScopePatterns asset_scope;
};

AppContext make_context(const std::function<void()>& check) {
    if (check) check();
    // The embedded page must unpack; a broken build is found here rather than as a blank window.
    if (!embedded_frontend::serve("/index.html"))
        throw std::runtime_error("the embedded page cannot be read");
    AppContext context;
    context.grants = config::command_grant_table();
    context.asset_scope = asset_scope_of(paths::Environment::of_process());
    return context;
}

// Builds the context on a thread with an 8 MiB stack and waits for it. None when building it
// failed (the line on standard error is written).
std::optional<AppContext> build_context(const std::function<void()>& check) {
    struct Job {
        const std::function<void()>* check;
        std::optional<AppContext> context;
        std::string failure;
    } job{&check, std::nullopt, {}};
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setstacksize(&attributes, context_stack_size);
    pthread_t thread;
    const int created = pthread_create(
        &thread, &attributes,
        [](void* raw) -> void* {
            auto& j = *static_cast<Job*>(raw);
            try {
                j.context = make_context(*j.check);
            } catch (const std::exception& error) {
                j.failure = error.what();
            } catch (...) {
                j.failure = "unknown exception";
            }
            return nullptr;
        },
        &job);
    pthread_attr_destroy(&attributes);
    if (created != 0) {
        std::fputs("unable to create thread with 8MiB stack\n", stderr);
        std::abort();
    }
    pthread_join(thread, nullptr);
    if (!job.context) {
        std::fprintf(stderr, "quorvane: creating the application context failed: %s\n", job.failure.c_str());
    }
    return std::move(job.context);
}

// A start that fails before setup has no log file yet; one started from the desktop shows no
// standard error, so the file is opened for the line (best effort: the line goes to standard
// error in any case).
void open_log_file(const StartupSteps& steps) {
    if (!steps.resolve_app_dirs || !steps.init_logging) return;
    if (auto dirs = steps.resolve_app_dirs()) (void)steps.init_logging(dirs->log_dir());
}

int report_start_failure(std::string_view text) {
    logging::error(target, "应用启动失败：{}", text);
    std::fprintf(stderr, "应用启动失败：%.*s\n", static_cast<int>(text.size()), text.data());
    std::fflush(stderr);
    return startup_failed_status;
}

std::string current_dir() {
    std::error_code error;
    auto cwd = std::filesystem::current_path(error);
    return error ? std::string() : cwd.string();
}

void listen_for_second_starts(const framework::AppHandle& app, framework::SingleInstance& instance) {
    instance.on_second_start([app](framework::SecondStart start) {
        (void)app.run_on_main([app, start = std::move(start)] { on_second_instance(app, start.args, start.cwd); });
    });
}

}  // namespace

framework::ScopePatterns asset_scope_of(const paths::Environment& environment) {
    auto data = paths::data_dir_location(environment);
    auto user_data = paths::data_home_location(environment);
    auto home = paths::home_location(environment);
    // Without a home folder setup fails at its first step; the scope then never matters.
    if (!data || !user_data || !home) return {};
    return config::resolved_asset_scope({*data, *user_data, *home});
}

std::string instance_name(const paths::Environment& environment) {
    // One program per user and data folder: two programs on one catalogue would be the fault;
    // two on different folders (a test's private one) are harmless. So the name lives in the
    // data folder itself, in a folder of the user alone (created with mode 0700 by the claim):
    // every start on that catalogue meets there, whatever its session's runtime folder, and also
    // when it reaches the folder through a link. On a file system that holds no socket (FAT,
    // exFAT, some network and FUSE ones) the lock stays there and the socket moves to a private
    // folder of the user that every start on this catalogue finds (framework::fallback_folders).
    // Where it records no owners either (a drive mounted by root for everybody shows every file
    // as root's), the folder and lock are used as they show when this user can write them.
    auto data = paths::data_dir_location(environment);
    // Without a home folder there is no place: the claim fails and says so.
    if (!data) return {};
    return (*data / ".instance" / "quorvane.socket").string();
}

std::string instance_name() {
    return instance_name(paths::Environment::of_process());
}

std::variant<StartedProgram, int> start_program(ProgramOptions options) {
    // Taken first, so no program this one starts inherits it.
    auto handover = framework::updater::take_handover(updates::kHandoverVariable);
    const auto fds = framework::updater::inherited_descriptors(kInstanceVariable);
    // Started by an update: the name comes from the program that waits on this one, which never
    // freed it, so no other start can have taken it in between.
    using Claimed = framework::Result<std::unique_ptr<framework::SingleInstance>>;
    Claimed claimed = std::unique_ptr<framework::SingleInstance>();
    if (handover) {
        if (fds.size() == 2) {
            claimed = framework::adopt_instance(options.instance, fds[0], fds[1]);
        } else {
            claimed = framework::failure("the program that started this one passed no name on");
        }
        if (!claimed) {
            std::fprintf(stderr, "quorvane: %s\n", claimed.error().message.c_str());
            // Not the successor of a waiting program: it has nobody to tell that it runs.
            handover.reset();
        }
    }
    // Before any display is opened: a second start hands over and ends without one.
    if (!claimed || !*claimed) {
        const char* startup_id = std::getenv("DESKTOP_STARTUP_ID");
        claimed = framework::claim_instance(
            options.instance, framework::SecondStart{options.args, current_dir(), startup_id ? startup_id : ""});
    }
    if (!claimed) {
        open_log_file(options.steps);
        return report_start_failure(claimed.error().message);
    }
    if (!*claimed) return 0;

    auto context = build_context(options.context_check);
    if (!context) return context_failed_status;

    auto backend = options.make_backend ? options.make_backend() : nullptr;
    if (!backend) return report_start_failure("the display could not be opened");

    // In the order the program's pieces are registered: the single instance (above), dialogs,
    // opener, launch at login and updater (services of the backend), then setup, the window-event
    // handler and the command dispatcher.
    framework::Builder builder;
    builder.grants(std::move(context->grants)).asset_scope(std::move(context->asset_scope));
    if (options.services) builder.services(options.services(*backend));
    builder.setup([args = options.args, steps = std::move(options.steps),
                   by_update = handover.has_value()](const framework::AppHandle& app) {
        if (by_update) app.manage_new<updates::StartedByUpdate>();
        startup::register_login_item(app);
        return setup(app, args, steps).map_error([](const AppError& error) {
            return framework::Error{error.message()};
        });
    });
    builder.window_events(window::on_window_event);
    builder.commands(dispatch_command);
    auto app = builder.build(std::move(backend));
    if (!app) return report_start_failure(app.error().message);

    auto lock = std::make_shared<InstanceLock>(InstanceLock{std::move(*claimed)});
    app->manage(lock);
    listen_for_second_starts(*app, *lock->instance);
    // After an update: the name passes to the new program with its socket and lock, never freed
    // in between, so no other start can slip in, hand its arguments to nobody or clear the
    // previous version as a leftover. Later starts wait in the socket's queue until the new
    // program listens, or this one again when the new one does not come up. A restart keeps this
    // start's arguments; only the program is the new one.
    app->manage(std::make_shared<updates::Restart>(updates::Restart{
        [lock, args = options.args, settle = options.settle](const std::filesystem::path& program) {
            auto& instance = *lock->instance;
            // Quit while the update was downloaded or installed: the user wants no program
            // running, so none is started, and the previous version is put back.
            if (!instance.pause()) {
                return tl::expected<void, std::string>(tl::unexpect,
                                                       "the program was quit before the new version was started");
            }
            std::vector<std::string> argv{program.string()};
            argv.insert(argv.end(), args.begin() + (args.empty() ? 0 : 1), args.end());
            auto candidate = framework::updater::start_candidate(
                argv, updates::kHandoverVariable,
                {{std::string(kInstanceVariable), {instance.listen_descriptor(), instance.lock_descriptor()}}});
            const auto limit = settle + updates::kConfirmLimit;
            auto confirmed = candidate ? framework::updater::await_confirmation(*candidate, limit)
                                       : tl::expected<void, std::string>(tl::unexpect, candidate.error());
            if (confirmed) {
                instance.let_go();
            } else {
                logging::error(target, "重启失败：{}", confirmed.error());
                instance.resume();
            }
            return confirmed;
        },
        [app = *app] { app.exit(0); }}));
    // Started by an update: the program that waits on this one hears that it runs once the main
    // loop has turned for the settle time with start-up over.
    if (handover) app->manage(std::make_shared<updates::Settling>(*app, std::move(*handover), options.settle));
    return StartedProgram{*app};
}

int run_loop(const framework::AppHandle& app) {
    const int status = app.run(on_run_event);
    if (auto* settling = app.try_state<updates::Settling>()) settling->ended(status);
    return status;
}

}  // namespace quorvane_lib::app
