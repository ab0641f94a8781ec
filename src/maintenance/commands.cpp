/*
 * Connects the three maintenance commands to background jobs started through the Jobs state. Each
 * job lambda holds the Db through a pointer taken from the app state, and the two jobs that change
 * files notify the library when they finish. Moving duplicates depends on an earlier search: it
 * reads the groups from the Jobs state's last outcome, asks for a target folder, and only then
 * starts its job, so the dialog runs before any work begins.
 */
#include "maintenance/commands.hpp"

#include <variant>

#include "db/db.hpp"
#include "folder_picker/folder_picker.hpp"
#include "i18n/locale.hpp"
#include "i18n/messages.hpp"
#include "jobs/registry.hpp"
#include "library/folders.hpp"
#include "library/notice.hpp"
#include "maintenance/duplicates.hpp"
#include "maintenance/repair.hpp"

namespace quorvane_lib::maintenance::commands {

namespace {

namespace fs = std::filesystem;
using command::Answer;
using command::Call;

// The groups of the last outcome when it is a duplicate search that found any; a
// cancelled search with groups counts.
std::optional<std::vector<duplicates::DuplicateGroup>> last_groups(const jobs::Jobs& jobs) {
    auto last = jobs.last();
    if (!last) return std::nullopt;
    auto* found = std::get_if<jobs::FindDuplicatesOutcome>(&*last);
    // A failed job, a job of another kind, or a search that found nothing all give no groups.
    if (found == nullptr || found->groups.empty()) return std::nullopt;
    return std::move(found->groups);
}

}  // namespace

Result<void> find_duplicates(const framework::AppHandle& app) {
    // Captured as a pointer, so the Db in the app state has to outlive the job.
    db::Db* db = &app.state<db::Db>();
    return app.state<jobs::Jobs>().start(app, jobs::JobKind::FindDuplicates,
                                         [db](jobs::JobContext& context) -> Result<jobs::JobOutcome> {
                                             auto found = duplicates::find(*db, context);
                                             if (!found) return fail(std::move(found.error()));
                                             return jobs::JobOutcome(std::move(*found));
                                         });
}

Result<void> repair_extensions(const framework::AppHandle& app) {
    db::Db* db = &app.state<db::Db>();
    return app.state<jobs::Jobs>().start(app, jobs::JobKind::RepairExtensions,
                                         [db](jobs::JobContext& context) -> Result<jobs::JobOutcome> {
                                             auto repaired = repair::fix_extensions(*db, context);
                                             if (!repaired) return fail(std::move(repaired.error()));
                                             // Also when nothing was renamed, and after a cancel.
                                             library::notify_changed(context.app());
                                             return jobs::JobOutcome(*repaired);
                                         });
}

Result<bool> move_duplicates(const framework::AppHandle& app, std::string window) {
    auto& jobs = app.state<jobs::Jobs>();
    auto groups = last_groups(jobs);
    // With no groups there is nothing to move: an InvalidInput error with the localized message,
    // returned before any dialog opens.
    if (!groups) return fail(AppErrorCode::InvalidInput, std::string(i18n::current().no_duplicates()));

    auto chosen =
        folder_picker::choose_folder(app, std::string(i18n::current().duplicates_dir_title()), std::move(window));
    // A dialog that fails is an error, while a dialog the user closed gives false and starts no
    // job.
    if (!chosen) return fail(std::move(chosen.error()));
    if (!*chosen) return false;
    // The chosen folder is normalized before the job sees it, and an error from normalize_dir ends
    // the command.
    auto target = library::folders::normalize_dir(**chosen);
    if (!target) return fail(std::move(target.error()));

    db::Db* db = &app.state<db::Db>();
    // The groups and the target are moved into the lambda by value, so the job works on the search
    // result as it stood when the folder was chosen, even if a later job replaces the last
    // outcome.
    auto started = jobs.start(
        app, jobs::JobKind::MoveDuplicates,
        [db, groups = std::move(*groups), target = std::move(*target)](jobs::JobContext& context)
            -> Result<jobs::JobOutcome> {
            auto moved = duplicates::move_all(*db, groups, target, context);
            if (!moved) return fail(std::move(moved.error()));
            library::notify_changed(context.app());
            return jobs::JobOutcome(*moved);
        });
    if (!started) return fail(std::move(started.error()));
    // True means the job started, not that any file was moved.
    return true;
}

// Registers each command name with a lambda that runs the matching function above and turns its
// Result into the command's answer.
void wire(command::Registry& registry) {
    registry.add("maintenance_find_duplicates",
                 [](const Call& call) -> Answer { return command::answer(find_duplicates(call.app())); });
    registry.add("maintenance_repair_extensions",
                 [](const Call& call) -> Answer { return command::answer(repair_extensions(call.app())); });
    registry.add("maintenance_move_duplicates", [](const Call& call) -> Answer {
        // The calling window's label goes to the folder dialog, and the started flag passes
        // through to the answer unchanged.
        return command::answer(move_duplicates(call.app(), call.window().label()), [](bool started) { return started; });
    });
}

}  // namespace quorvane_lib::maintenance::commands
