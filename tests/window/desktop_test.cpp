/*
 * Tests the desktop background window: the frame that spans the monitors, the order of the steps
 * that open it, toggling, the events it sends, and how failures are reported. spanning_frame is
 * checked on its own against lists of monitors. The fixture starts a program, has the main page
 * listen for desktop-background-changed, and sets two monitors. states() then reads back the
 * payloads delivered to the main window.
 */
#include "window/desktop.hpp"

#include <gtest/gtest.h>

#include "i18n/locale.hpp"
#include "i18n/messages.hpp"
#include "support/started_program.hpp"

namespace quorvane_lib::window::desktop {
namespace {

using framework::Monitor;
using framework::headless::Op;

// The frame runs from the smallest left and top edge to the largest right and bottom edge, worked
// out in 64 bits. Two monitors span 0 to 4480 across, with bottoms at 1440 and 200+1080=1280,
// which gives 0,0 and 4480 by 1440. A width beyond 32 bits is clamped, and a zero size is raised
// to 1.
TEST(DesktopFrame, SpansEveryMonitorIn64BitsAndClampsEachSide) {
    struct Case {
        const char* name;
        std::vector<Monitor> monitors;
        Frame frame;
    } cases[] = {
        {"two side by side, offset", {{0, 0, 2560, 1440}, {2560, 200, 1920, 1080}}, {0, 0, 4480, 1440}},
        {"one left of the main one", {{-1920, 0, 1920, 1080}, {0, 0, 1440, 900}}, {-1920, 0, 3360, 1080}},
        {"one", {{100, 50, 800, 600}}, {100, 50, 800, 600}},
        {"wider than 32 bits clamps",
         {{INT32_MIN, 0, UINT32_MAX, 10}, {INT32_MAX, 0, UINT32_MAX, 10}},
         {INT32_MIN, 0, UINT32_MAX, 10}},
        {"zero-sized raises to 1", {{5, 5, 0, 0}}, {5, 5, 1, 1}},
    };
    for (const auto& c : cases) EXPECT_EQ(spanning_frame(c.monitors), c.frame) << c.name;
}

struct Desktop : ::testing::Test {
    void SetUp() override {
        ASSERT_TRUE(p.start());
        ASSERT_TRUE(p.call("main", "framework:event.listen", R"({"event":"desktop-background-changed"})").ok);
        p.backend().set_monitors({{0, 0, 2560, 1440}, {2560, 200, 1920, 1080}});
    }
    std::vector<std::string> states() {
        // Pending events are flushed first, so payloads emitted by the call just made are counted.
        p.app().flush_events();
        std::vector<std::string> out;
        for (const auto& d : p.backend().delivered("main"))
            if (d.event == "desktop-background-changed") out.push_back(d.payload);
        return out;
    }
    quorvane_test::StartedProgram p;
};

TEST_F(Desktop, OpensHiddenPlacesItThenShowsItAndTogglesOff) {
    // Only the requests made after this point and for the desktop label are compared, so requests
    // made during start-up do not count.
    const auto before = p.backend().requests().size();
    ASSERT_TRUE(toggle(p.app()));
    auto requests = p.backend().requests();
    std::vector<Op> ops;
    for (auto i = before; i < requests.size(); ++i)
        if (requests[i].label == "desktop") ops.push_back(requests[i].op);
    // The window is created hidden and shown last, after its position, size, place below the icons
    // and cursor pass-through are set, so it is never seen unplaced.
    EXPECT_EQ(ops, (std::vector<Op>{Op::Create, Op::SetPosition, Op::SetSize, Op::PlaceBelowIcons,
                                    Op::IgnoreCursor, Op::Show}));
    auto w = p.backend().window("desktop");
    ASSERT_TRUE(w);
    EXPECT_FALSE(w->spec.visible) << "created hidden, shown only when placed";
    EXPECT_FALSE(w->spec.focusable);
    EXPECT_FALSE(w->spec.decorations);
    EXPECT_TRUE(w->spec.all_workspaces);
    EXPECT_EQ(w->position, (std::pair<std::int32_t, std::int32_t>{0, 0}));
    // Position and size come from the spanning frame of the fixture's two monitors.
    EXPECT_EQ(w->physical_size, (std::pair<std::uint32_t, std::uint32_t>{4480, 1440}));
    EXPECT_TRUE(w->ignores_cursor && w->below_icons && w->visible);
    EXPECT_EQ(states(), std::vector<std::string>{"true"});

    ASSERT_TRUE(open(p.app()));
    EXPECT_EQ(states(), std::vector<std::string>{"true"}) << "open while open sends nothing";

    ASSERT_TRUE(toggle(p.app()));
    EXPECT_FALSE(p.backend().window("desktop"));
    EXPECT_EQ(states(), (std::vector<std::string>{"true", "false"}));
}

TEST_F(Desktop, AFailedStepAfterCreationDestroysTheWindowAndReportsNothing) {
    // Each step after creation is failed in turn. Every failure must leave no window, either in
    // the backend or in the app. The failure is cleared before the next round, and no event is
    // sent for a failed open.
    for (Op op : {Op::SetPosition, Op::SetSize, Op::PlaceBelowIcons, Op::IgnoreCursor, Op::Show}) {
        p.backend().fail(op, "refused");
        auto opened = open(p.app());
        ASSERT_FALSE(opened);
        EXPECT_EQ(opened.error().code(), AppErrorCode::Platform);
        EXPECT_FALSE(p.backend().window("desktop"))
            << "no hidden window is left to make a later open succeed";
        EXPECT_FALSE(p.app().window("desktop"));
        p.backend().clear_failures();
    }
    EXPECT_TRUE(states().empty());
    ASSERT_TRUE(open(p.app())) << "the next open works";
    EXPECT_TRUE(p.backend().window("desktop")->visible);
}

TEST_F(Desktop, WithoutDisplaysItIsNotFoundAndAMonitorQueryFailureIsPlatform) {
    // With no monitors there is nothing to span, so the error is NotFound with the current
    // locale's no_display text; a failing monitor query is a Platform error instead.
    p.backend().set_monitors({});
    auto opened = open(p.app());
    ASSERT_FALSE(opened);
    EXPECT_EQ(opened.error().code(), AppErrorCode::NotFound);
    EXPECT_EQ(opened.error().message(), i18n::current().no_display());

    p.backend().fail(Op::Monitors, "no screen");
    opened = open(p.app());
    ASSERT_FALSE(opened);
    EXPECT_EQ(opened.error().code(), AppErrorCode::Platform);
    EXPECT_FALSE(p.backend().window("desktop"));
}

}  // namespace
}  // namespace quorvane_lib::window::desktop
