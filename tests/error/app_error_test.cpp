#include <gtest/gtest.h>

#include "error/app_error.hpp"
#include "i18n/locale.hpp"

namespace quorvane_lib::error {
namespace {

TEST(AppError, SerializesCodeThenMessage) {
    EXPECT_EQ(AppError(AppErrorCode::Busy, "x \"y\"").serialize(), R"({"code":"busy","message":"x \"y\""})");
}

}  // namespace
}  // namespace quorvane_lib::error
