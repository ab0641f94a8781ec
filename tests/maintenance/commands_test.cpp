/*
 * Drives the maintenance commands through the headless dispatcher against a real catalogue. The
 * fixture gives the app a non-owning handle to the catalogue's Db and a Jobs whose spawn hook only
 * queues each job body. run_jobs decides when that work runs, so tests can inspect state between a
 * command's reply and the end of its job. Scripted dialogs supply the picked folder or a cancel,
 * and library-changed events are counted at the dispatcher.
 */
#include "maintenance/commands.hpp"

#include <gtest/gtest.h>

#include <deque>
#include <functional>

#include "i18n/locale.hpp"
#include "i18n/messages.hpp"
#include "jobs/registry.hpp"
#include "maintenance/catalogue.hpp"
#include "support/headless_dispatcher.hpp"

namespace {

namespace fs = std::filesystem;
using namespace quorvane_lib;

// The program's dispatcher on the headless backend with a real catalogue, whose job
// threads run only when the test says so. The main window hears "library-changed".
class MaintenanceCommands : public ::testing::Test {
protected:
    MaintenanceCommands() {
        i18n::set_current(i18n::Locale::En);
        // The no-op deleter stops the shared_ptr from deleting the Db, which the Catalogue member
        // owns.
        app().manage<db::Db>(std::shared_ptr<db::Db>(&catalogue.db(), [](db::Db*) {}));
        app().manage<jobs::Jobs>(std::make_shared<jobs::Jobs>(jobs::JobsHooks{
            [this](const std::string&, std::function<void()> body) -> std::optional<std::string> {
                spawned.push_back(std::move(body));
                return std::nullopt;
            },
            [] { return std::chrono::steady_clock::now(); }}));
    }

    const framework::AppHandle& app() const { return dispatcher_.app(); }
    framework::headless::HeadlessBackend& backend() const { return dispatcher_.backend(); }
    jobs::Jobs& jobs() const { return app().state<jobs::Jobs>(); }

    // Runs the job threads started so far, in order.
    void run_jobs() {
        // Loops until the queue is empty, so a body that queues further jobs gets those run too.
        while (!spawned.empty()) {
            auto body = std::move(spawned.front());
            spawned.pop_front();
            body();
        }
    }
    int library_changes() const { return static_cast<int>(dispatcher_.received("library-changed")); }
    framework::Reply call(const std::string& command) { return dispatcher_.call(command); }

    // Two byte-identical pairs in the catalogue.
    void add_duplicates() {
        // Each copy has its original's bytes and size, which gives the search two groups of two.
        const std::pair<const char*, const char*> files[] = {
            {"a.jpg", "jpeg bytes"}, {"b/a.jpg", "jpeg bytes"}, {"c.png", "png!"}, {"d/c.png", "png!"}};
        for (const auto& [name, contents] : files) {
            const auto path = catalogue.files().write(name, contents);
            catalogue.add(path.string(), static_cast<std::int64_t>(std::string_view(contents).size()));
        }
    }

    Catalogue catalogue;
    TempFolder target;
    std::deque<std::function<void()>> spawned;

private:
    quorvane_test::HeadlessDispatcher dispatcher_{{"library-changed"}};
};

// The serialized Busy error with the current language's job-busy text, which each maintenance
// command replies while another job holds the slot.
std::string busy() {
    return AppError(AppErrorCode::Busy, std::string(i18n::current().job_busy())).serialize();
}

// The search replies null, and its groups appear only as the last outcome once its job has run.
// Moving then shows one folder dialog, replies true when the job starts, and after the job leaves
// two rows, one copy of each file in the target and a single library-changed event.
TEST_F(MaintenanceCommands, FindThenMoveTheDuplicates) {
    add_duplicates();
    EXPECT_EQ(call("maintenance_find_duplicates"), (framework::Reply{true, "null"}));
    run_jobs();
    const auto last = jobs().last();
    ASSERT_TRUE(last.has_value());
    const auto found = std::get_if<jobs::FindDuplicatesOutcome>(&*last);
    ASSERT_NE(found, nullptr);
    ASSERT_EQ(found->groups.size(), 2u);

    backend().scripted_dialogs().push_path(target.path());
    EXPECT_EQ(call("maintenance_move_duplicates"), (framework::Reply{true, "true"}));
    EXPECT_EQ(backend().scripted_dialogs().titles_shown(),
              std::vector<std::string>{std::string(i18n::current().duplicates_dir_title())});
    const int before = library_changes();
    run_jobs();
    EXPECT_EQ(jobs().last(), (jobs::JobOutcome{jobs::MoveDuplicatesOutcome{2, 0, false}}));
    EXPECT_EQ(library_changes(), before + 1);
    EXPECT_EQ(catalogue.rows().size(), 2u);
    EXPECT_TRUE(fs::exists(target / "a.jpg"));
    EXPECT_TRUE(fs::exists(target / "c.png"));
}

// Move is refused with InvalidInput, before any dialog, unless the last outcome is a search that
// found groups; clear_last and then finish set up each case.
TEST_F(MaintenanceCommands, MovingNeedsTheGroupsOfASearch) {
    const std::string refused =
        AppError(AppErrorCode::InvalidInput, std::string(i18n::current().no_duplicates())).serialize();
    struct Case {
        const char* what;
        std::optional<jobs::JobOutcome> last;
    } cases[] = {
        {"no outcome", std::nullopt},
        {"a scan's outcome", jobs::ScanOutcome{1, 0, 0, false}},
        {"a search without groups", jobs::FindDuplicatesOutcome{{}, false}},
    };
    for (const auto& c : cases) {
        jobs().clear_last(app());
        if (c.last) jobs().finish(app(), *c.last);
        EXPECT_EQ(call("maintenance_move_duplicates"), (framework::Reply{false, refused})) << c.what;
    }
    EXPECT_TRUE(backend().scripted_dialogs().titles_shown().empty());
    EXPECT_TRUE(spawned.empty());
}

// Cancelling the folder dialog replies false, queues nothing and keeps the stored search, so a
// later move can still use it.
TEST_F(MaintenanceCommands, ACancelledDialogStartsNothingAndKeepsTheSearch) {
    const jobs::JobOutcome search = jobs::FindDuplicatesOutcome{{{{"/a", 1, 1, 0}, {{"/b", 2, 1, 0}}}}, true};
    jobs().finish(app(), search);
    backend().scripted_dialogs().push_cancel();
    EXPECT_EQ(call("maintenance_move_duplicates"), (framework::Reply{true, "false"}));
    EXPECT_TRUE(spawned.empty());
    EXPECT_EQ(jobs().last(), search);
}

// While a scan holds the job slot, all three commands reply Busy; after the queue runs, the copy
// is still on disk, so the move never started.
TEST_F(MaintenanceCommands, AnotherJobRunningRefusesTheMove) {
    const auto kept = catalogue.files().write("keep.jpg", "k");
    const auto copy = catalogue.files().write("copy.jpg", "k");
    jobs().finish(app(), jobs::FindDuplicatesOutcome{{{{kept.string(), 1, 1, 0}, {{copy.string(), 2, 1, 0}}}}, false});
    ASSERT_TRUE(jobs().start(app(), jobs::JobKind::Scan, [](jobs::JobContext&) -> Result<jobs::JobOutcome> {
        return jobs::ScanOutcome{};
    }));
    backend().scripted_dialogs().push_path(target.path());
    EXPECT_EQ(call("maintenance_move_duplicates"), (framework::Reply{false, busy()}));
    EXPECT_EQ(call("maintenance_find_duplicates"), (framework::Reply{false, busy()}));
    EXPECT_EQ(call("maintenance_repair_extensions"), (framework::Reply{false, busy()}));
    run_jobs();
    EXPECT_TRUE(fs::exists(copy));
}

// A picked path that is a file is refused with InvalidInput, and no job is queued.
TEST_F(MaintenanceCommands, ATargetThatIsNotAFolderIsRefused) {
    const auto file = target.write("file.txt", "x");
    jobs().finish(app(), jobs::FindDuplicatesOutcome{{{{"/a", 1, 1, 0}, {{"/b", 2, 1, 0}}}}, false});
    backend().scripted_dialogs().push_path(file);
    const auto reply = call("maintenance_move_duplicates");
    EXPECT_FALSE(reply.ok);
    EXPECT_EQ(reply.json,
              AppError(AppErrorCode::InvalidInput, std::string(i18n::current().not_a_folder())).serialize());
    EXPECT_TRUE(spawned.empty());
}

// A repair cancelled before its queued body runs still records an outcome and fires
// library-changed once, and the file stays at its path.
TEST_F(MaintenanceCommands, ACancelledRepairStillTellsThePages) {
    const auto path = catalogue.files().write("a.png", std::string("\xFF\xD8\xFF\xE0", 4) + std::string(60, '\0'));
    catalogue.add(path.string(), 64);
    EXPECT_EQ(call("maintenance_repair_extensions"), (framework::Reply{true, "null"}));
    jobs().cancel();
    const int before = library_changes();
    run_jobs();
    EXPECT_EQ(jobs().last(), (jobs::JobOutcome{jobs::RepairExtensionsOutcome{0, 0, true}}));
    EXPECT_EQ(library_changes(), before + 1);
    EXPECT_TRUE(fs::exists(path));
}

}  // namespace
