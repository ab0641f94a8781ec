/*
 * Tests the carousel window: that it opens only once, which calls its page may make, and how full
 * screen holds a keep-awake lock. The fixture puts a counting inhibitor in place of the keep-awake
 * step before start(), so tests can count the locks taken and held. It drives full screen as the
 * toolkit would, with a window_set_fullscreen call followed by a resize. That resize is what the
 * tests rely on to make the program look at the full-screen state again.
 */
#include "window/carousel.hpp"

#include <gtest/gtest.h>

#include "platform/keep_awake.hpp"
#include "support/counting_inhibitor.hpp"
#include "support/eventually.hpp"
#include "support/started_program.hpp"

namespace quorvane_lib::window {
namespace {

using framework::Size;

struct Carousel : ::testing::Test {
    void SetUp() override {
        // This has to be set before start(), because setup reads the steps when it runs.
        p.steps.keep_awake = inhibitor.taker();
        ASSERT_TRUE(p.start());
    }
    platform::keep_awake::KeepAwake& keep_awake() { return p.app().state<platform::keep_awake::KeepAwake>(); }
    // The lock is asked for off the main thread; whether it comes to be held.
    bool comes_to_hold() {
        // Polls because the lock is taken off the main thread, so a check made straight after the
        // resize could still see it free.
        return quorvane_test::eventually([&] { return keep_awake().held(); });
    }
    void fullscreen(const std::string& label, bool on) {
        auto reply =
            p.call(label, "window_set_fullscreen", on ? R"({"fullscreen":true})" : R"({"fullscreen":false})");
        ASSERT_TRUE(reply.ok) << reply.json;
        p.backend().resize(label,
                           on ? Size{1920, 1080} : Size{1280, 800});  // the toolkit's resize that follows
    }
    // Declared before p, so it is destroyed after the program that holds its taker.
    quorvane_test::CountingInhibitor inhibitor;
    quorvane_test::StartedProgram p;
};

TEST_F(Carousel, OpensOnceAndIsOnlyBroughtToTheFrontTheSecondTime) {
    ASSERT_TRUE(p.call("main", "carousel_open").ok);
    ASSERT_TRUE(p.call("main", "carousel_open").ok);
    EXPECT_EQ(p.app().window_labels(), (std::vector<std::string>{"main", "carousel"}));
    auto w = p.backend().window("carousel");
    EXPECT_EQ(w->spec.size, (Size{1280, 800}));
    EXPECT_EQ(w->spec.min_size, (Size{640, 400}));
    // The grant table does not let a carousel page call library_page; the reply is this exact JSON
    // string.
    auto denied = p.call("carousel", "library_page", R"({"query":{}})");
    EXPECT_FALSE(denied.ok);
    EXPECT_EQ(denied.json, "\"Command library_page not allowed by ACL\"");
}

TEST_F(Carousel, FullScreenHoldsOneInhibitorUntilItLeavesFullScreenOrCloses) {
    ASSERT_TRUE(p.call("main", "carousel_open").ok);
    fullscreen("carousel", true);
    EXPECT_TRUE(comes_to_hold());
    EXPECT_EQ(inhibitor.held(), 1);
    // Another resize while already in full screen must leave the count of locks taken at 1.
    p.backend().resize("carousel", Size{1920, 1080});
    EXPECT_EQ(inhibitor.taken(), 1) << "further resizes in full screen take no second lock";

    fullscreen("carousel", false);
    EXPECT_EQ(inhibitor.held(), 0);
    EXPECT_FALSE(keep_awake().held());

    fullscreen("carousel", true);
    EXPECT_TRUE(comes_to_hold());
    EXPECT_EQ(inhibitor.held(), 1);
    p.backend().user_close("carousel");
    EXPECT_EQ(inhibitor.held(), 0) << "closing the carousel releases it";

    fullscreen("main", true);
    EXPECT_EQ(inhibitor.held(), 0) << "only the carousel drives keep-awake";
}

TEST_F(Carousel, AFailingFullScreenQueryCountsAsNotFullScreen) {
    ASSERT_TRUE(p.call("main", "carousel_open").ok);
    fullscreen("carousel", true);
    ASSERT_TRUE(comes_to_hold());
    // Once the full-screen query fails, the next resize reads as leaving full screen and the lock
    // is released.
    p.backend().fail(framework::headless::Op::IsFullscreen, "unknown");
    p.backend().resize("carousel", Size{1920, 1080});
    EXPECT_FALSE(keep_awake().held());
    EXPECT_EQ(inhibitor.held(), 0);
}

}  // namespace
}  // namespace quorvane_lib::window
