/*
 * Tests show_main_window, which brings back or creates the main window and tells it which section
 * to show. A section reaches the main page in one of two ways. If the page has booted and listens,
 * it arrives as a main-navigate event. Otherwise it waits in the section field of the next
 * app_boot reply, and a boot hands it out only once. navigations() flushes events and reads the
 * main-navigate payloads delivered to one window; boot() makes a page's app_boot call and parses
 * the JSON reply.
 */
#include "window/main_window.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "i18n/locale.hpp"
#include "i18n/messages.hpp"
#include "support/started_program.hpp"

namespace quorvane_lib::window {
namespace {

using framework::headless::Op;
using framework::headless::Request;

std::vector<std::string> navigations(const quorvane_test::StartedProgram& p, const std::string& label) {
    p.app().flush_events();
    std::vector<std::string> out;
    for (const auto& d : p.backend().delivered(label))
        if (d.event == "main-navigate") out.push_back(d.payload);
    return out;
}

nlohmann::json boot(const quorvane_test::StartedProgram& p, const std::string& label) {
    auto reply = p.call(label, "app_boot");
    EXPECT_TRUE(reply.ok) << reply.json;
    return nlohmann::json::parse(reply.json);
}

TEST(ShowMainWindow, AnOpenMinimisedMainWindowIsBroughtBackAndToldTheSection) {
    quorvane_test::StartedProgram p;
    ASSERT_TRUE(p.start());
    ASSERT_TRUE(p.call("main", "framework:event.listen", R"({"event":"main-navigate"})").ok);
    boot(p, "main");
    ASSERT_TRUE(p.call("main", "carousel_open").ok);
    ASSERT_TRUE(p.call("carousel", "framework:event.listen", R"({"event":"main-navigate"})").ok);
    // The main window is minimised while both windows listen, so the test can check the order
    // unminimise, show, focus and that only main gets the event.
    p.backend().minimize("main");
    // Only the requests made by show_main_window, after this count, are compared.
    const auto before = p.backend().requests().size();

    ASSERT_TRUE(main_window::show_main_window(p.app(), MainSection::Settings));
    auto requests = p.backend().requests();
    std::vector<Request> made(requests.begin() + static_cast<long>(before), requests.end());
    EXPECT_EQ(made, (std::vector<Request>{
                        {Op::Unminimize, "main", ""}, {Op::Show, "main", ""}, {Op::Focus, "main", ""}}));
    EXPECT_FALSE(p.backend().window("main")->minimized);
    EXPECT_EQ(navigations(p, "main"), std::vector<std::string>{"\"settings\""});
    EXPECT_TRUE(navigations(p, "carousel").empty()) << "main-navigate goes to the main window only";
    EXPECT_EQ(p.app().window_labels(), (std::vector<std::string>{"main", "carousel"}));

    // With no section the window is still brought forward, but no second event is sent, so the
    // count stays at 1.
    ASSERT_TRUE(main_window::show_main_window(p.app(), std::nullopt));
    EXPECT_EQ(navigations(p, "main").size(), 1u) << "no section, no event";
}

TEST(ShowMainWindow, ANewMainWindowGetsItsSectionOnceThroughTheBootPayload) {
    quorvane_test::StartedProgram p;
    ASSERT_TRUE(p.start());
    // Once the user has closed the main window, show_main_window has to create a new one with the
    // default size, centring and title.
    p.backend().user_close("main");
    ASSERT_TRUE(p.app().window_labels().empty());

    ASSERT_TRUE(main_window::show_main_window(p.app(), MainSection::Civitai));
    auto record = p.backend().window("main");
    ASSERT_TRUE(record);
    EXPECT_EQ(record->spec.size, (framework::Size{1280, 800}));
    EXPECT_EQ(record->spec.min_size, (framework::Size{720, 480}));
    EXPECT_TRUE(record->spec.centered);
    EXPECT_EQ(record->title, "Quorvane");

    ASSERT_TRUE(p.call("main", "carousel_open").ok);
    // The carousel's boot comes first and gets null, so the waiting section is kept for the main
    // window; the first main boot takes civitai and the second gets null.
    EXPECT_EQ(boot(p, "carousel")["section"], nullptr) << "another window leaves the section";
    EXPECT_EQ(boot(p, "main")["section"], "civitai");
    EXPECT_EQ(boot(p, "main")["section"], nullptr) << "taken once";
    EXPECT_TRUE(navigations(p, "main").empty());
}

TEST(ShowMainWindow, ASectionAskedForBeforeTheMainPageBootedWaitsForItsBoot) {
    quorvane_test::StartedProgram p;
    ASSERT_TRUE(p.start());
    ASSERT_TRUE(p.call("main", "framework:event.listen", R"({"event":"main-navigate"})").ok);
    // The window exists but its page has not booted: an event now would reach no listener of the app.
    ASSERT_TRUE(main_window::show_main_window(p.app(), MainSection::Settings));
    // Although main listens, no event is delivered before its page boots; the section waits in the
    // boot reply, and once booted, a later section goes out as an event.
    EXPECT_TRUE(navigations(p, "main").empty());
    EXPECT_EQ(boot(p, "main")["section"], "settings");
    ASSERT_TRUE(main_window::show_main_window(p.app(), MainSection::Library));
    EXPECT_EQ(navigations(p, "main"), std::vector<std::string>{"\"library\""});
}

TEST(ShowMainWindow, ASectionAskedForWhileTheMainPageLoadsAgainWaitsForItsBoot) {
    quorvane_test::StartedProgram p;
    ASSERT_TRUE(p.start());
    ASSERT_TRUE(p.call("main", "framework:event.listen", R"({"event":"main-navigate"})").ok);
    EXPECT_EQ(boot(p, "main")["section"], nullptr);
    // The page's web process ended: the page loading in its place does not listen yet.
    p.backend().page_crashed("main");
    // After the crash the page counts as not booted, so Settings goes into the next boot reply;
    // only after the new page has booted and listens again does Civitai arrive as an event.
    ASSERT_TRUE(main_window::show_main_window(p.app(), MainSection::Settings));
    EXPECT_EQ(boot(p, "main")["section"], "settings");
    ASSERT_TRUE(p.call("main", "framework:event.listen", R"({"event":"main-navigate"})").ok);
    ASSERT_TRUE(main_window::show_main_window(p.app(), MainSection::Civitai));
    EXPECT_EQ(navigations(p, "main"), std::vector<std::string>{"\"civitai\""}) << "booted again, it hears events";
}

TEST(ShowMainWindow, ARefusedWindowRequestIsAPlatformErrorAndStopsTheRest) {
    quorvane_test::StartedProgram p;
    ASSERT_TRUE(p.start());
    // Show is refused. Unminimise runs first, so two requests are recorded and focus is never
    // tried; the error wraps the backend's text in the locale's platform message.
    p.backend().fail(Op::Show, "no show today");
    const auto before = p.backend().requests().size();
    auto shown = main_window::show_main_window(p.app(), MainSection::Settings);
    ASSERT_FALSE(shown);
    EXPECT_EQ(shown.error().code(), AppErrorCode::Platform);
    EXPECT_EQ(shown.error().message(), i18n::current().err_platform("no show today"));
    auto requests = p.backend().requests();
    EXPECT_EQ(requests.size() - before, 2u) << "unminimise, then the refused show; no focus";
}

}  // namespace
}  // namespace quorvane_lib::window
