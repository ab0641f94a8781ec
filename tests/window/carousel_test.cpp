#include "window/carousel.hpp"

#include <gtest/gtest.h>
#include <signal.h>

#include "platform/keep_awake.hpp"
#include "support/started_program.hpp"

namespace quorvane_lib::window {
namespace {

using framework::Size;

struct Carousel : ::testing::Test {
    void SetUp() override {
        // A stand-in inhibitor: a process that lives until it is killed.
        p.steps.keep_awake_command = {"/bin/sleep", "1000"};
        ASSERT_TRUE(p.start());
    }
    platform::keep_awake::KeepAwake& keep_awake() { return p.app().state<platform::keep_awake::KeepAwake>(); }
    void fullscreen(const std::string& label, bool on) {
        auto reply =
            p.call(label, "window_set_fullscreen", on ? R"({"fullscreen":true})" : R"({"fullscreen":false})");
        ASSERT_TRUE(reply.ok) << reply.json;
        p.backend().resize(label,
                           on ? Size{1920, 1080} : Size{1280, 800});  // the toolkit's resize that follows
    }
    quorvane_test::StartedProgram p;
};

TEST_F(Carousel, OpensOnceAndIsOnlyBroughtToTheFrontTheSecondTime) {
    ASSERT_TRUE(p.call("main", "carousel_open").ok);
    ASSERT_TRUE(p.call("main", "carousel_open").ok);
    EXPECT_EQ(p.app().window_labels(), (std::vector<std::string>{"main", "carousel"}));
    auto w = p.backend().window("carousel");
    EXPECT_EQ(w->spec.size, (Size{1280, 800}));
    EXPECT_EQ(w->spec.min_size, (Size{640, 400}));
    auto denied = p.call("carousel", "library_page", R"({"query":{}})");
    EXPECT_FALSE(denied.ok);
    EXPECT_EQ(denied.json, "\"Command library_page not allowed by ACL\"");
}

TEST_F(Carousel, FullScreenHoldsOneInhibitorUntilItLeavesFullScreenOrCloses) {
    ASSERT_TRUE(p.call("main", "carousel_open").ok);
    fullscreen("carousel", true);
    auto child = keep_awake().child();
    ASSERT_TRUE(child);
    p.backend().resize("carousel", Size{1920, 1080});
    EXPECT_EQ(keep_awake().child(), child) << "further resizes in full screen start no second one";

    fullscreen("carousel", false);
    EXPECT_FALSE(keep_awake().child());
    EXPECT_NE(::kill(*child, 0), 0) << "killed and reaped";

    fullscreen("carousel", true);
    child = keep_awake().child();
    ASSERT_TRUE(child);
    p.backend().user_close("carousel");
    EXPECT_FALSE(keep_awake().child()) << "closing the carousel ends it";
    EXPECT_NE(::kill(*child, 0), 0);

    fullscreen("main", true);
    EXPECT_FALSE(keep_awake().child()) << "only the carousel drives keep-awake";
}

TEST_F(Carousel, AFailingFullScreenQueryCountsAsNotFullScreen) {
    ASSERT_TRUE(p.call("main", "carousel_open").ok);
    fullscreen("carousel", true);
    ASSERT_TRUE(keep_awake().child());
    p.backend().fail(framework::headless::Op::IsFullscreen, "unknown");
    p.backend().resize("carousel", Size{1920, 1080});
    EXPECT_FALSE(keep_awake().child());
}

}  // namespace
}  // namespace quorvane_lib::window
