#include "framework/updater/handover.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <map>
#include <sstream>
#include <string>

#include "support/temp_dir.hpp"
#include "support/update_package.hpp"

namespace {

using namespace quorvane_lib::framework::updater;

TEST(Handover, TheNewProgramInheritsTheNamedDescriptorsAndNothingElse) {
    quorvane_test::TempDir dir;
    // Open without close-on-exec, as a library's socket or file may be, above the numbers the
    // passed descriptors get.
    const int opened = ::open((dir / "stray").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    const int stray = ::fcntl(opened, F_DUPFD, 50);
    ::close(opened);
    const int passed = ::open((dir / "passed").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(stray, 0);
    ASSERT_GE(passed, 0);
    const auto report = dir / "report";
    // The started shell writes "variables" and then one "number target" line per descriptor it has.
    auto candidate = start_candidate({"/bin/sh", "-c",
                                      "exec > '" + report.string() + "'; echo \"$HANDOVER $PASSED\"; "
                                      "for f in /proc/$$/fd/*; do echo \"${f##*/} $(readlink \"$f\")\"; done"},
                                     "HANDOVER", {{"PASSED", {passed}}});
    ASSERT_TRUE(candidate) << candidate.error();
    int status = 0;
    ASSERT_EQ(::waitpid(candidate->pid, &status, 0), candidate->pid);
    std::istringstream lines(quorvane_test::read_whole(report));
    std::string variables;
    std::getline(lines, variables);
    EXPECT_EQ(variables, "3 4");
    std::map<int, std::string> targets;
    int number = 0;
    std::string target;
    while (lines >> number >> target) targets[number] = target;
    EXPECT_EQ(targets[3].rfind("socket:", 0), 0u) << targets[3];
    EXPECT_EQ(targets[4], (dir / "passed").string());
    for (const auto& [fd, where] : targets) {
        EXPECT_NE(where, (dir / "stray").string()) << "descriptor " << fd << " was inherited by chance";
    }
    ::close(stray);
    ::close(passed);
}

TEST(Handover, TheVariablesAreTakenOutOfTheEnvironment) {
    // What this process starts later (a viewer a file is opened with, and what that one starts)
    // must find no descriptor numbers meant for this process alone.
    int ends[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends), 0);
    ::setenv("TEST_HANDOVER", std::to_string(ends[1]).c_str(), 1);
    ::setenv("TEST_PASSED", "7,8", 1);
    auto taken = take_handover("TEST_HANDOVER");
    ASSERT_TRUE(taken);
    EXPECT_EQ(taken->get(), ends[1]);
    EXPECT_EQ(inherited_descriptors("TEST_PASSED"), (std::vector<int>{7, 8}));
    EXPECT_EQ(std::getenv("TEST_HANDOVER"), nullptr);
    EXPECT_EQ(std::getenv("TEST_PASSED"), nullptr);
    ::close(ends[0]);
}

}  // namespace
