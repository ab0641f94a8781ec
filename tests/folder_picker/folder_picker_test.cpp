/*
 * Runs choose_folder against a headless app whose backend answers folder dialogs from a script,
 * and checks how each answer is turned into a result. A cancel gives an empty optional, a plain
 * path passes through unchanged, and a local file URL is percent-decoded into a path; any other
 * location fails with an Internal error. Every call runs in a task on the fixture's two-worker
 * runtime, as the commands make it. Other tests check that a dialog waiting on the user leaves
 * blocking::run work free to finish, and that a stopped event loop gives a Platform error.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <latch>
#include <optional>
#include <vector>

#include "blocking/blocking.hpp"
#include "folder_picker/folder_picker.hpp"
#include "framework/headless/app.hpp"
#include "i18n/locale.hpp"
#include "i18n/messages.hpp"

namespace quorvane_lib::folder_picker {
namespace {

using namespace std::chrono_literals;
using Picked = Result<std::optional<std::filesystem::path>>;

class FolderPicker : public ::testing::Test {
protected:
    // English is selected so the expected messages come from the En table. The builder is given
    // runtime_ so that spawned tasks and the app share it.
    void SetUp() override {
        i18n::set_current(i18n::Locale::En);
        framework::Builder builder;
        builder.runtime(runtime_);
        auto built = framework::headless::build(builder);
        ASSERT_TRUE(built);
        h_ = *built;
    }
    void TearDown() override { i18n::set_current(i18n::Locale::ZhCn); }

    // Called from a task, as the commands call it.
    std::future<Picked> pick_in_task(std::string title) {
        // Held by shared_ptr so the spawned task owns the promise after this function returns.
        auto promise = std::make_shared<std::promise<Picked>>();
        auto future = promise->get_future();
        runtime_.spawn([this, promise, title] { promise->set_value(choose_folder(h_.app, title)); });
        return future;
    }

    // Declared before h_, so it is built first and destroyed after the app.
    framework::Runtime runtime_{framework::Runtime::Options{.workers = 2}};
    // Empty until SetUp assigns the built app.
    framework::headless::HeadlessApp h_{framework::AppHandle(nullptr), nullptr};
};

TEST_F(FolderPicker, Answers) {
    const auto& en = i18n::messages_for(i18n::Locale::En);
    auto& script = h_.backend->scripted_dialogs();
    struct Case {
        const char* what;
        std::function<void()> answer;
        Picked expected;
    } cases[] = {
        {"cancelled", [&] { script.push_cancel(); }, Picked(std::optional<std::filesystem::path>())},
        {"a path exactly as given", [&] { script.push_path("/home/u/My Pictures/../x/"); },
         std::optional<std::filesystem::path>("/home/u/My Pictures/../x/")},
        {"a local file URL", [&] { script.push_location("file:///home/u/My%20Pictures"); },
         std::optional<std::filesystem::path>("/home/u/My Pictures")},
        {"a location of another kind", [&] { script.push_location("smb://nas/share"); },
         fail(AppErrorCode::Internal, en.err_folder_unrecognized("not a file URL: smb://nas/share"))},
        {"a file URL of another machine", [&] { script.push_location("file://nas/share"); },
         fail(AppErrorCode::Internal, en.err_folder_unrecognized("not a local file URL: file://nas/share"))},
        {"a file URL that does not decode", [&] { script.push_location("file:///tmp/%zz"); },
         fail(AppErrorCode::Internal, en.err_folder_unrecognized("malformed file URL: file:///tmp/%zz"))},
    };
    for (const auto& c : cases) {
        c.answer();
        EXPECT_EQ(pick_in_task(std::string(en.add_folder_title())).get(), c.expected) << c.what;
    }
    // Each of the six answers showed the dialog once, with the given title.
    EXPECT_EQ(script.titles_shown(), std::vector<std::string>(std::size(cases), std::string(en.add_folder_title())));
}

// The scripted dialog blocks inside its handler until user_answers is set, and the latch confirms
// it is open before the other jobs are spawned. All eight blocking::run jobs must then finish
// within 60 s while the dialog is still waiting.
TEST_F(FolderPicker, AnOpenDialogDoesNotStarveOtherBlockingWork) {
    std::promise<void> user_answers;
    std::latch dialog_open(1);
    h_.backend->scripted_dialogs().push(
        [&, answered = user_answers.get_future().share()](const framework::FolderDialog&) {
            dialog_open.count_down();
            answered.wait();
            // A nullopt location is how the script expresses a cancel.
            return framework::Result<std::optional<framework::Location>>(std::nullopt);
        });
    auto dialog = pick_in_task("Choose");
    dialog_open.wait();

    std::vector<std::future<Result<int>>> others;
    for (int i = 0; i < 8; ++i) {
        auto promise = std::make_shared<std::promise<Result<int>>>();
        others.push_back(promise->get_future());
        runtime_.spawn([promise, i] { promise->set_value(blocking::run([i] { return i; })); });
    }
    for (int i = 0; i < 8; ++i) {
        ASSERT_EQ(others[static_cast<std::size_t>(i)].wait_for(60s), std::future_status::ready);
        EXPECT_EQ(others[static_cast<std::size_t>(i)].get(), i);
    }
    // Only now does the user answer, with a cancel, so the dialog returns an empty optional.
    user_answers.set_value();
    EXPECT_EQ(dialog.get(), Picked(std::optional<std::filesystem::path>()));
}

// With the loop already stopped, the dialog cannot be shown, and choose_folder returns a Platform
// error that carries the loop's stop text.
TEST_F(FolderPicker, StoppedLoopIsAPlatformError) {
    h_.backend->stop_loop();
    EXPECT_EQ(pick_in_task("Choose").get(), fail(AppError::from_platform("the event loop has stopped")));
}

}  // namespace
}  // namespace quorvane_lib::folder_picker
