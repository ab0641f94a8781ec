/*
 * Tests the page operation through which a page reports its own errors. Each report is logged at
 * error level under the window target and names the window it came from. errors_logged() collects
 * only the error-level lines of that target. The log is cleared after the carousel opens, so only
 * the reports are counted.
 */
#include "window/windows.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/channel.hpp"
#include "support/log_capture.hpp"
#include "support/started_program.hpp"

namespace quorvane_lib::window {
namespace {

constexpr std::string_view target = "quorvane_lib::window";

std::vector<std::string> errors_logged() {
    std::vector<std::string> out;
    for (const auto& line : quorvane_test::log_capture().lines(target)) {
        if (line.level == logging::Level::Error) out.push_back(line.message);
    }
    return out;
}

TEST(PageErrors, AnErrorAPageReportsIsLoggedAtErrorWithItsWindowAndMessage) {
    quorvane_test::StartedProgram p;
    ASSERT_TRUE(p.start());
    ASSERT_TRUE(p.call("main", "carousel_open").ok);
    quorvane_test::log_capture().clear();
    const std::string report(framework::page_ops::report_error);

    // A well-formed report is answered ok with JSON null.
    EXPECT_EQ(p.call("main", report, R"json({"message":"Cannot read properties of undefined (reading 'id')"})json"),
              (framework::Reply{true, "null"}));
    EXPECT_EQ(p.call("carousel", report, R"({"message":"the carousel broke"})"), (framework::Reply{true, "null"}));
    // Its line breaks would start what reads as records of their own.
    EXPECT_TRUE(p.call("main", report, R"({"message":"one\r\n2026-01-01T00:00:00.000Z ERROR x: two"})").ok);
    // A report without a text to log is refused and logs nothing.
    EXPECT_FALSE(p.call("main", report, R"({"message":7})").ok);
    EXPECT_FALSE(p.call("main", report, "{}").ok);

    // Line breaks in a message are logged as escaped backslash r and backslash n, so each report
    // stays on one log line; the two refused reports add no line.
    EXPECT_EQ(errors_logged(), (std::vector<std::string>{
                                   "窗口 main 的页面出错：Cannot read properties of undefined (reading 'id')",
                                   "窗口 carousel 的页面出错：the carousel broke",
                                   "窗口 main 的页面出错：one\\r\\n2026-01-01T00:00:00.000Z ERROR x: two"}));
}

}  // namespace
}  // namespace quorvane_lib::window
