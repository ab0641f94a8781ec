#include "platform/keep_awake.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "support/log_capture.hpp"
#include "support/temp_dir.hpp"

namespace quorvane_lib::platform::keep_awake {
namespace {

bool alive(pid_t pid) {
    return ::kill(pid, 0) == 0;
}

// A killed process that is not ours to reap is gone once it has left the process table or is a
// zombie waiting for whoever adopted it.
bool gone_soon(pid_t pid) {
    for (int i = 0; i < 200; ++i) {
        std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
        std::string pid_text, name, state;
        if (!(stat >> pid_text >> name >> state) || state == "Z") return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

TEST(KeepAwake, OneChildInItsOwnGroupWhileOnAndNothingLeftAfterOff) {
    quorvane_test::TempDir dir;
    const auto pid_file = dir / "grandchild";
    // The inhibitor's own children must go with it: this one starts a grandchild.
    KeepAwake keep({"/bin/sh", "-c", "sleep 1000 & echo $! > '" + pid_file.string() + "'; wait"});
    keep.set(true);
    auto child = keep.child();
    ASSERT_TRUE(child);
    keep.set(true);
    EXPECT_EQ(keep.child(), child) << "a second on keeps the running child";
    EXPECT_EQ(::getpgid(*child), *child) << "the child leads a process group of its own";

    pid_t grandchild = 0;
    for (int i = 0; i < 200 && grandchild == 0; ++i) {
        std::ifstream(pid_file) >> grandchild;
        if (grandchild == 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_GT(grandchild, 0);

    keep.set(false);
    EXPECT_FALSE(keep.child());
    EXPECT_FALSE(alive(*child)) << "the child is killed and reaped, no zombie";
    EXPECT_TRUE(gone_soon(grandchild)) << "the whole group is killed";
    keep.set(false);  // off again changes nothing
}

TEST(KeepAwake, AMissingToolIsLoggedAtEveryAttemptAndLeavesNoChild) {
    auto& log = quorvane_test::log_capture();
    log.clear();
    KeepAwake keep({"/nonexistent/inhibitor", "--flag"});
    keep.set(true);
    keep.set(true);
    EXPECT_FALSE(keep.child());
    auto lines = log.lines("quorvane_lib::platform::keep_awake");
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].level, logging::Level::Warn);
    EXPECT_EQ(lines[0].message, "无法阻止系统休眠：No such file or directory");
}

}  // namespace
}  // namespace quorvane_lib::platform::keep_awake
