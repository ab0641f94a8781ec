/*
 * Checks AppError. Each from_* conversion prefixes the given text with a fixed sentence in the
 * language current when the error is made, and the error keeps that message after a later switch.
 * Three renderings are checked: JSON from serialize, the bare message from display, and a
 * diagnostic form from debug, which operator<< also prints. The fixture resets the current
 * language after each test because the conversions read that global setting.
 */
#include "error/app_error.hpp"

#include <gtest/gtest.h>

#include <sstream>
#include <system_error>

#include "i18n/locale.hpp"

namespace quorvane_lib::error {
namespace {

using i18n::Locale;

class AppErrorTest : public testing::Test {
protected:
    // The current language is process-wide, so it is reset here and each later test starts from
    // ZhCn.
    void TearDown() override { i18n::set_current(Locale::ZhCn); }
};

// Raw bytes 0, 1 and 2 select the Chinese, English and Japanese sentences; the unknown bytes 7 and
// 255 fall back to Chinese. The literal "{}" in the input survives, which shows the text is
// appended as is and never used as a format string.
TEST_F(AppErrorTest, ConversionsTakeTheSentenceOfTheCurrentLanguage) {
    struct Case {
        std::uint8_t language;  // the raw current-language byte
        // Points at the string_view overload of each from_* conversion.
        AppError (*convert)(std::string_view);
        AppErrorCode code;
        std::string_view message;
    } cases[] = {
        {1, &AppError::from_database, AppErrorCode::Database, "Database operation failed: disk I/O error {}"},
        {1, &AppError::from_io, AppErrorCode::Io, "Couldn't read or write the file: disk I/O error {}"},
        {1, &AppError::from_platform, AppErrorCode::Platform, "Window or system operation failed: disk I/O error {}"},
        {0, &AppError::from_database, AppErrorCode::Database, "数据库操作失败：disk I/O error {}"},
        {0, &AppError::from_io, AppErrorCode::Io, "文件读写失败：disk I/O error {}"},
        {0, &AppError::from_platform, AppErrorCode::Platform, "窗口或系统操作失败：disk I/O error {}"},
        {2, &AppError::from_database, AppErrorCode::Database, "データベースの操作に失敗しました：disk I/O error {}"},
        {2, &AppError::from_io, AppErrorCode::Io, "ファイルの読み書きに失敗しました：disk I/O error {}"},
        {2, &AppError::from_platform, AppErrorCode::Platform,
         "ウインドウまたはシステムの操作に失敗しました：disk I/O error {}"},
        {7, &AppError::from_database, AppErrorCode::Database, "数据库操作失败：disk I/O error {}"},
        {7, &AppError::from_io, AppErrorCode::Io, "文件读写失败：disk I/O error {}"},
        {255, &AppError::from_platform, AppErrorCode::Platform, "窗口或系统操作失败：disk I/O error {}"},
    };
    for (const Case& c : cases) {
        i18n::set_current_raw(c.language);
        const AppError error = c.convert("disk I/O error {}");
        // The language byte is streamed into failure messages so a failing row can be identified.
        EXPECT_EQ(error.code(), c.code) << int(c.language);
        EXPECT_EQ(error.message(), c.message) << int(c.language);
    }
}

// The error_code overload appends the message the standard library gives for the code instead of a
// caller text.
TEST_F(AppErrorTest, SystemErrorsConvertWithTheSystemsOwnText) {
    i18n::set_current(Locale::En);
    const AppError error = AppError::from_io(std::make_error_code(std::errc::no_such_file_or_directory));
    EXPECT_EQ(error.code(), AppErrorCode::Io);
    EXPECT_EQ(error.message(), "Couldn't read or write the file: No such file or directory");
}

// The message is fixed when the error is made: switching to Japanese afterwards changes neither
// message() nor display().
TEST_F(AppErrorTest, KeepsItsLanguageAfterASwitch) {
    i18n::set_current(Locale::En);
    const AppError made_in_english = AppError::from_io("gone");
    i18n::set_current(Locale::Ja);
    EXPECT_EQ(made_in_english.message(), "Couldn't read or write the file: gone");
    EXPECT_EQ(made_in_english.display(), "Couldn't read or write the file: gone");
}

TEST(AppError, SerializesExactlyCodeThenMessage) {
    struct Case {
        AppError error;
        std::string_view json;
    } cases[] = {
        {{AppErrorCode::InvalidInput, "a"}, R"({"code":"invalidInput","message":"a"})"},
        {{AppErrorCode::NotFound, "a"}, R"({"code":"notFound","message":"a"})"},
        {{AppErrorCode::Busy, "x \"y\""}, R"({"code":"busy","message":"x \"y\""})"},
        {{AppErrorCode::Database, "数据库操作失败：锁定"}, R"({"code":"database","message":"数据库操作失败：锁定"})"},
        {{AppErrorCode::Io, "C:\\a\nb\tc\x01"}, R"({"code":"io","message":"C:\\a\nb\tc\u0001"})"},
        {{AppErrorCode::Network, ""}, R"({"code":"network","message":""})"},
        {{AppErrorCode::Platform, "{}"}, R"({"code":"platform","message":"{}"})"},
        {{AppErrorCode::Internal, "</script>"}, R"({"code":"internal","message":"</script>"})"},
        // Bytes that are not UTF-8 (a foreign error's text may hold them) do not make it fail.
        {{AppErrorCode::Io, "bad \xff byte"}, "{\"code\":\"io\",\"message\":\"bad \xef\xbf\xbd byte\"}"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.error.serialize(), c.json);
}

// display returns the message unchanged, including when it is empty or spans several lines.
TEST(AppError, DisplayFormIsTheMessageAlone) {
    for (const std::string_view message : {"", "Update failed: timeout", "文件读写失败：\n第二行"}) {
        const AppError error(AppErrorCode::Internal, std::string(message));
        EXPECT_EQ(error.display(), message);
    }
}

TEST(AppError, DiagnosticFormNamesTheTypeAndBothFields) {
    struct Case {
        AppError error;
        std::string_view debug;
    } cases[] = {
        {{AppErrorCode::Database, "Database operation failed: locked"},
         R"(AppError { code: Database, message: "Database operation failed: locked" })"},
        {{AppErrorCode::InvalidInput, ""}, R"(AppError { code: InvalidInput, message: "" })"},
        {{AppErrorCode::Io, "a \"q\" \\ \n\t\r\x1b 文件"},
         R"(AppError { code: Io, message: "a \"q\" \\ \n\t\r\u{1b} 文件" })"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.error.debug(), c.debug);
        std::ostringstream streamed;
        // operator<< on an error must print exactly the debug() text.
        streamed << c.error;
        EXPECT_EQ(streamed.str(), c.debug);
    }

    // Streaming a bare code prints its PascalCase name, unlike the camelCase name used in the
    // JSON.
    const std::pair<AppErrorCode, std::string_view> names[] = {
        {AppErrorCode::InvalidInput, "InvalidInput"}, {AppErrorCode::NotFound, "NotFound"},
        {AppErrorCode::Busy, "Busy"},                 {AppErrorCode::Database, "Database"},
        {AppErrorCode::Io, "Io"},                     {AppErrorCode::Network, "Network"},
        {AppErrorCode::Platform, "Platform"},         {AppErrorCode::Internal, "Internal"},
    };
    for (const auto& [code, name] : names) {
        std::ostringstream streamed;
        streamed << code;
        EXPECT_EQ(streamed.str(), name);
    }
}

}  // namespace
}  // namespace quorvane_lib::error
