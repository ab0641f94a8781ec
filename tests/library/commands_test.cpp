/*
 * Tests the library commands on a real catalogue and job registry managed by a headless app:
 * adding a folder through a scripted dialog, removing one, and the same commands called by name
 * through a dispatcher with JSON arguments. SetUp registers the database and a new Jobs with the
 * app before any command runs. wait_idle lets assertions after an add or remove see the finished
 * scan. A flood of calls checks that the runtime's worker and blocking thread counts stay within
 * its configured caps.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <future>
#include <optional>
#include <thread>

#include "db/db.hpp"
#include "framework/asset_scope.hpp"
#include "i18n/locale.hpp"
#include "jobs/registry.hpp"
#include "library/commands.hpp"
#include "library/media_files.hpp"
#include "support/headless_dispatcher.hpp"
#include "support/headless_events.hpp"
#include "support/temp_dir.hpp"

namespace quorvane_lib::library {
namespace {

namespace fs = std::filesystem;
using testing::png_bytes;
using testing::write_file;

class LibraryCommandsTest : public ::testing::Test {
protected:
    void SetUp() override {
        i18n::set_current(i18n::Locale::En);
        auto opened = db::Db::open(data / "library.sqlite3");
        ASSERT_TRUE(opened);
        ASSERT_TRUE(app().manage(std::make_shared<db::Db>(std::move(*opened))));
        ASSERT_TRUE(app().manage_new<jobs::Jobs>());
        // Resolves the temporary folder, so paths built from root have no links in their prefix.
        root = fs::canonical(tree.path());
    }

    const framework::AppHandle& app() { return page.app(); }
    void wait_idle() {
        // The predicate tells whether a job still runs; the test fails if the wait gives up.
        EXPECT_TRUE(page.wait_jobs_idle([&] { return app().state<jobs::Jobs>().snapshot().running.has_value(); }));
    }
    std::vector<std::string> event_names() {
        std::vector<std::string> names;
        // An event's name is its text up to the first space.
        for (const auto& event : page.events()) names.push_back(event.substr(0, event.find(' ')));
        return names;
    }

    quorvane_test::HeadlessEvents page{{"jobs-changed", "library-changed"}};
    quorvane_test::TempDir data;
    quorvane_test::TempDir tree;
    fs::path root;
};

TEST_F(LibraryCommandsTest, AddFolderGrantsNotifiesAndScans) {
    write_file(root / "media" / "x" / "y" / "z" / "deep.png", png_bytes(3, 4));
    write_file(root / "secret" / "s.png", png_bytes(1, 1));
    // A link inside the media folder pointing at a file outside it.
    fs::create_symlink(root / "secret" / "s.png", root / "media" / "link.png");
    auto& dialogs = page.backend().scripted_dialogs();

    // Cancelled: null, and nothing else happens.
    dialogs.push_cancel();
    auto cancelled = commands::library_add_folder(app());
    ASSERT_TRUE(cancelled);
    EXPECT_FALSE(cancelled->has_value());
    EXPECT_TRUE(page.events().empty());
    EXPECT_EQ(dialogs.titles_shown(), std::vector<std::string>{"Add Media Folder"});

    dialogs.push_path(root / "media");
    auto added = commands::library_add_folder(app());
    ASSERT_TRUE(added && added->has_value()) << (added ? "" : added.error().message());
    // The id is whatever the catalogue assigned, and the count is 0 because the scan has not run
    // yet.
    EXPECT_EQ(**added, (LibraryFolder{(*added)->id, (root / "media").string(), 0}));
    wait_idle();
    const auto names = event_names();
    ASSERT_GE(names.size(), 2u);
    // The library notice is sent before the scan's first job event.
    EXPECT_EQ(names[0], "library-changed");
    EXPECT_EQ(names[1], "jobs-changed");
    // Files at any depth are granted; a link inside the folder does not reach outside it.
    EXPECT_TRUE(app().asset_scope().is_allowed(root / "media" / "x" / "y" / "z" / "deep.png"));
    EXPECT_FALSE(app().asset_scope().is_allowed(root / "media" / "link.png"));
    EXPECT_FALSE(app().asset_scope().is_allowed(root / "secret" / "s.png"));
    auto listed = commands::library_folders(app());
    ASSERT_TRUE(listed);
    ASSERT_EQ(listed->size(), 1u);
    EXPECT_EQ((*listed)[0].media_count, 1u);  // the scan ran; the link was not taken

    // An overlapping folder: refused, no grant, no notice, no scan.
    page.clear();
    // A folder inside an already added one is refused with InvalidInput.
    dialogs.push_path(root / "media" / "x");
    auto overlapping = commands::library_add_folder(app());
    ASSERT_FALSE(overlapping);
    EXPECT_EQ(overlapping.error().code(), AppErrorCode::InvalidInput);
    EXPECT_TRUE(page.events().empty());
}

TEST_F(LibraryCommandsTest, RemoveFolder) {
    write_file(root / "a" / "1.png", png_bytes(1, 1));
    auto& dialogs = page.backend().scripted_dialogs();
    dialogs.push_path(root / "a");
    auto added = commands::library_add_folder(app());
    ASSERT_TRUE(added && added->has_value());
    wait_idle();
    page.clear();

    // An id that is not stored: NotFound, and no Scan starts.
    auto missing = commands::library_remove_folder(app(), (*added)->id + 100);
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().message(), "This folder has already been removed.");
    EXPECT_TRUE(page.events().empty());

    // Removing a stored folder sends the library notice first, then starts a scan that wait_idle
    // lets finish.
    ASSERT_TRUE(commands::library_remove_folder(app(), (*added)->id));
    wait_idle();
    const auto names = event_names();
    ASSERT_FALSE(names.empty());
    EXPECT_EQ(names[0], "library-changed");
    auto page_after = commands::library_page(app(), {});
    ASSERT_TRUE(page_after);
    EXPECT_EQ(page_after->total, 0u);
    // The same id a second time is NotFound.
    auto again = commands::library_remove_folder(app(), (*added)->id);
    ASSERT_FALSE(again);
    EXPECT_EQ(again.error().code(), AppErrorCode::NotFound);
}

}  // namespace
}  // namespace quorvane_lib::library

namespace quorvane_lib::library {
namespace {

// The commands as the page calls them, through the program's gate and dispatcher, from
// the main window, on a real catalogue.
class LibraryCommandsThroughTheDispatcher : public ::testing::Test {
protected:
    void SetUp() override {
        i18n::set_current(i18n::Locale::En);
        auto opened = db::Db::open(data / "library.sqlite3");
        ASSERT_TRUE(opened);
        ASSERT_TRUE(dispatcher.app().manage(std::make_shared<db::Db>(std::move(*opened))));
        ASSERT_TRUE(dispatcher.app().manage_new<jobs::Jobs>());
    }

    quorvane_test::TempDir data;
    quorvane_test::HeadlessDispatcher dispatcher;
};

// On success the reply must match exactly; on rejection it must only begin with the given text.
// Missing, null or float-valued arguments, a duplicated field, a wrongly cased kind and a string
// id are all refused; a null kind counts as absent, and an id of 1 reaches the command and gets
// notFound as a JSON error.
TEST_F(LibraryCommandsThroughTheDispatcher, ArgumentsAreReadBeforeAnyWork) {
    struct Case {
        const char* command;
        const char* args;
        bool ok;
        const char* reply;  // the answer when ok; the start of the rejection text otherwise
    } cases[] = {
        {"library_page", R"({"query":{}})", true, R"({"items":[],"nextCursor":null,"total":0})"},
        {"library_page", R"({"query":{"kind":"video","cursor":[5,7],"limit":3}})", true,
         R"({"items":[],"nextCursor":null,"total":null})"},
        {"library_page", R"({})", false, "\"invalid args `query` for command `library_page`"},
        {"library_page", R"({"query":null})", false, "\"invalid args `query` for command `library_page`"},
        {"library_page", R"({"query":{"limit":200.0}})", false, "\"invalid args `query` for command `library_page`"},
        {"library_page", R"({"query":{"limit":1,"limit":2}})", false,
         "\"invalid args `query` for command `library_page`: duplicate field `limit`\""},
        {"library_random", R"({"kind":null,"limit":600})", true, "[]"},
        {"library_random", R"({"limit":600})", true, "[]"},
        {"library_random", R"({"kind":"image"})", false, "\"invalid args `limit` for command `library_random`"},
        {"library_random", R"({"kind":"Image","limit":1})", false, "\"invalid args `kind` for command `library_random`"},
        {"library_remove_folder", R"({"id":"1"})", false, "\"invalid args `id` for command `library_remove_folder`"},
        {"library_remove_folder", R"({"id":1})", false, R"({"code":"notFound","message":"This folder has already been removed."})"},
        {"library_folders", "{}", true, "[]"},
        {"jobs_snapshot", "{}", true, R"({"running":null,"last":null})"},
        {"jobs_cancel", "{}", true, "null"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.command) + " " + c.args);
        const auto reply = dispatcher.call(c.command, c.args);
        EXPECT_EQ(reply.ok, c.ok) << reply.json;
        if (c.ok) {
            EXPECT_EQ(reply.json, c.reply);
        } else {
            // rfind from position 0 returns 0 only when the reply starts with the expected text.
            EXPECT_EQ(reply.json.rfind(c.reply, 0), 0u) << reply.json;
        }
    }
}

TEST_F(LibraryCommandsThroughTheDispatcher, AFloodOfPageCallsStaysUnderTheThreadCapsAndAllAreAnswered) {
    // Each call waits for the database on the blocking pool, so each waiting task would
    // want a worker of its own; the peaks are sampled while the calls are in flight.
    auto& runtime = dispatcher.app().runtime();
    std::atomic<bool> sampling{true};
    std::size_t most_workers = 0, most_blocking = 0;
    // Only this thread writes the peaks, and they are read after join.
    std::thread sampler([&] {
        while (sampling) {
            most_workers = std::max(most_workers, runtime.worker_threads());
            most_blocking = std::max(most_blocking, runtime.blocking_threads());
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    });
    constexpr int kCalls = 3000;
    std::vector<std::future<framework::Reply>> replies;
    for (int i = 0; i < kCalls; ++i)
        replies.push_back(dispatcher.backend().invoke("main", "library_page", R"({"query":{"limit":10}})"));
    int answered = 0;
    // Each matching reply adds one, since a bool converts to 0 or 1.
    for (auto& reply : replies) answered += reply.get() == framework::Reply{true, R"({"items":[],"nextCursor":null,"total":0})"};
    sampling = false;
    sampler.join();
    EXPECT_EQ(answered, kCalls);
    EXPECT_LE(most_workers, runtime.options().max_workers);
    EXPECT_LE(most_blocking, runtime.options().max_blocking);
}

}  // namespace
}  // namespace quorvane_lib::library
