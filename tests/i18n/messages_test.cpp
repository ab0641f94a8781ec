/*
 * Checks the message catalogue of all three locales against one table of expected texts. Each row
 * names an operation and holds a function that calls it on a Messages reference and returns
 * std::string. Each row also gives the exact English, Simplified Chinese and Japanese text. One
 * test compares every row in every language, and a second reuses the rows with real details
 * swapped in for the placeholder. A third calls the number formatters directly at boundary values.
 * The row functions read the global kDetail, which only the second test changes and then restores.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>

#include "i18n/locale.hpp"
#include "i18n/messages.hpp"

namespace quorvane_lib::i18n {
namespace {

// The detail every detail formatter receives in the table; the expected texts hold it in
// place of the template's placeholder.
constexpr std::string_view kPlaceholder = "<detail>";
// Row functions take no detail argument and read this global instead, so writing it changes what
// every detail formatter in the table receives without rebuilding the table. It must hold
// kPlaceholder whenever the exact-text test runs, because those expected texts contain the
// placeholder literally.
std::string_view kDetail = kPlaceholder;

// One catalogue operation with its expected text per locale; operation is only the label printed
// when a check fails, so rows for the same operation with different arguments carry different
// labels.
struct Row {
    const char* operation;
    // The table's captureless lambdas convert to this plain function pointer. Each one copies the
    // operation's result into a std::string, so operations returning views and operations
    // returning owned strings compare the same way.
    std::string (*text)(const Messages&);
    // In detail rows each expected text contains kPlaceholder once, where the detail goes; no row
    // holds it twice, so replacing the first occurrence is enough.
    std::string_view en;
    std::string_view zh_cn;
    std::string_view ja;
};

// Every operation of the catalogue in interface order, the two-template ones twice.
const Row kRows[] = {
        {"menu_about", [](const Messages& m) { return std::string(m.menu_about()); },
         "About Quorvane",
         "关于 Quorvane",
         "Quorvane について"},
        {"menu_services", [](const Messages& m) { return std::string(m.menu_services()); },
         "Services",
         "服务",
         "サービス"},
        {"menu_hide", [](const Messages& m) { return std::string(m.menu_hide()); },
         "Hide Quorvane",
         "隐藏 Quorvane",
         "Quorvane を隠す"},
        {"menu_hide_others", [](const Messages& m) { return std::string(m.menu_hide_others()); },
         "Hide Others",
         "隐藏其他",
         "ほかを隠す"},
        {"menu_show_all", [](const Messages& m) { return std::string(m.menu_show_all()); },
         "Show All",
         "全部显示",
         "すべてを表示"},
        {"menu_quit", [](const Messages& m) { return std::string(m.menu_quit()); },
         "Quit Quorvane",
         "退出 Quorvane",
         "Quorvane を終了"},
        {"menu_file", [](const Messages& m) { return std::string(m.menu_file()); },
         "File",
         "文件",
         "ファイル"},
        {"menu_close_window", [](const Messages& m) { return std::string(m.menu_close_window()); },
         "Close Window",
         "关闭窗口",
         "ウインドウを閉じる"},
        {"menu_edit", [](const Messages& m) { return std::string(m.menu_edit()); },
         "Edit",
         "编辑",
         "編集"},
        {"menu_undo", [](const Messages& m) { return std::string(m.menu_undo()); },
         "Undo",
         "撤销",
         "取り消す"},
        {"menu_redo", [](const Messages& m) { return std::string(m.menu_redo()); },
         "Redo",
         "重做",
         "やり直す"},
        {"menu_cut", [](const Messages& m) { return std::string(m.menu_cut()); },
         "Cut",
         "剪切",
         "カット"},
        {"menu_copy", [](const Messages& m) { return std::string(m.menu_copy()); },
         "Copy",
         "拷贝",
         "コピー"},
        {"menu_paste", [](const Messages& m) { return std::string(m.menu_paste()); },
         "Paste",
         "粘贴",
         "ペースト"},
        {"menu_select_all", [](const Messages& m) { return std::string(m.menu_select_all()); },
         "Select All",
         "全选",
         "すべてを選択"},
        {"menu_view", [](const Messages& m) { return std::string(m.menu_view()); },
         "View",
         "显示",
         "表示"},
        {"menu_enter_full_screen", [](const Messages& m) { return std::string(m.menu_enter_full_screen()); },
         "Enter Full Screen",
         "进入全屏幕",
         "フルスクリーンにする"},
        {"menu_window", [](const Messages& m) { return std::string(m.menu_window()); },
         "Window",
         "窗口",
         "ウインドウ"},
        {"menu_minimize", [](const Messages& m) { return std::string(m.menu_minimize()); },
         "Minimize",
         "最小化",
         "しまう"},
        {"menu_zoom", [](const Messages& m) { return std::string(m.menu_zoom()); },
         "Zoom",
         "缩放",
         "拡大／縮小"},
        {"menu_help", [](const Messages& m) { return std::string(m.menu_help()); },
         "Help",
         "帮助",
         "ヘルプ"},
        {"clipboard_failed", [](const Messages& m) { return std::string(m.clipboard_failed()); },
         "Couldn't write to the clipboard.",
         "无法写入剪贴板",
         "クリップボードに書き込めませんでした。"},
        {"tray_library", [](const Messages& m) { return std::string(m.tray_library()); },
         "Library",
         "图库",
         "ライブラリ"},
        {"tray_settings", [](const Messages& m) { return std::string(m.tray_settings()); },
         "Settings",
         "设置",
         "設定"},
        {"tray_carousel", [](const Messages& m) { return std::string(m.tray_carousel()); },
         "Carousel",
         "走马灯",
         "カルーセル"},
        {"tray_desktop_background(on = true)", [](const Messages& m) { return std::string(m.tray_desktop_background(true)); },
         "Turn Off Desktop Background",
         "关闭桌面背景",
         "デスクトップ背景をオフにする"},
        {"tray_desktop_background(on = false)", [](const Messages& m) { return std::string(m.tray_desktop_background(false)); },
         "Turn On Desktop Background",
         "打开桌面背景",
         "デスクトップ背景をオンにする"},
        {"tray_quit", [](const Messages& m) { return std::string(m.tray_quit()); },
         "Quit Quorvane",
         "退出 Quorvane",
         "Quorvane を終了"},
        {"carousel_title", [](const Messages& m) { return std::string(m.carousel_title()); },
         "Carousel",
         "走马灯",
         "カルーセル"},
        {"desktop_title", [](const Messages& m) { return std::string(m.desktop_title()); },
         "Quorvane Desktop Background",
         "Quorvane 桌面背景",
         "Quorvane デスクトップ背景"},
        {"add_folder_title", [](const Messages& m) { return std::string(m.add_folder_title()); },
         "Add Media Folder",
         "添加素材文件夹",
         "素材フォルダを追加"},
        {"favorites_dir_title", [](const Messages& m) { return std::string(m.favorites_dir_title()); },
         "Choose Where to Save Civitai Favorites",
         "选择 Civitai 收藏的保存位置",
         "Civitai のお気に入りの保存先を選択"},
        {"duplicates_dir_title", [](const Messages& m) { return std::string(m.duplicates_dir_title()); },
         "Choose a Folder for Duplicate Files",
         "选择存放重复文件的文件夹",
         "重複ファイルの移動先フォルダを選択"},
        {"err_database(detail)", [](const Messages& m) { return m.err_database(kDetail); },
         "Database operation failed: <detail>",
         "数据库操作失败：<detail>",
         "データベースの操作に失敗しました：<detail>"},
        {"err_io(detail)", [](const Messages& m) { return m.err_io(kDetail); },
         "Couldn't read or write the file: <detail>",
         "文件读写失败：<detail>",
         "ファイルの読み書きに失敗しました：<detail>"},
        {"err_platform(detail)", [](const Messages& m) { return m.err_platform(kDetail); },
         "Window or system operation failed: <detail>",
         "窗口或系统操作失败：<detail>",
         "ウインドウまたはシステムの操作に失敗しました：<detail>"},
        {"err_data_format(detail)", [](const Messages& m) { return m.err_data_format(kDetail); },
         "Invalid data format: <detail>",
         "数据格式错误：<detail>",
         "データの形式が正しくありません：<detail>"},
        {"err_background_task(detail)", [](const Messages& m) { return m.err_background_task(kDetail); },
         "A background task stopped unexpectedly: <detail>",
         "后台任务异常结束：<detail>",
         "バックグラウンド処理が異常終了しました：<detail>"},
        {"err_start_job(detail)", [](const Messages& m) { return m.err_start_job(kDetail); },
         "Couldn't start the background task: <detail>",
         "无法启动后台任务：<detail>",
         "バックグラウンド処理を開始できません：<detail>"},
        {"job_busy", [](const Messages& m) { return std::string(m.job_busy()); },
         "Another task is in progress. Try again when it finishes.",
         "已有任务在进行，请等它完成后再试",
         "ほかの処理を実行中です。完了してからもう一度お試しください。"},
        {"err_unknown_window(detail)", [](const Messages& m) { return m.err_unknown_window(kDetail); },
         "Unknown window: <detail>",
         "未知的窗口：<detail>",
         "不明なウインドウです：<detail>"},
        {"settings_not_saved", [](const Messages& m) { return std::string(m.settings_not_saved()); },
         "Settings couldn't be saved.",
         "设置无法序列化为对象",
         "設定を保存できませんでした。"},
        {"database_too_new", [](const Messages& m) { return std::string(m.database_too_new()); },
         "This database was created by a newer version of Quorvane and can't be opened. Please update the app.",
         "数据库由更新版本的 Quorvane 创建，当前版本无法打开，请升级应用。",
         "このデータベースは新しいバージョンの Quorvane で作成されたため開けません。アプリをアップデートしてください。"},
        {"migration_out_of_range", [](const Messages& m) { return std::string(m.migration_out_of_range()); },
         "Database migration version is out of range.",
         "数据库迁移版本号超出范围",
         "データベースの移行バージョンが範囲外です。"},
        {"err_column_width_range(100, 600)", [](const Messages& m) { return m.err_column_width_range(100, 600); },
         "Minimum column width must be between 100 and 600 pixels.",
         "最小列宽需要在 100 到 600 像素之间",
         "最小列幅は 100〜600 ピクセルの範囲で指定してください。"},
        {"no_content_rating", [](const Messages& m) { return std::string(m.no_content_rating()); },
         "Select at least one content rating.",
         "请至少选择一个内容分级",
         "レーティングを 1 つ以上選択してください。"},
        {"err_folder_unrecognized(detail)", [](const Messages& m) { return m.err_folder_unrecognized(kDetail); },
         "Couldn't recognize the selected folder: <detail>",
         "无法识别选择的文件夹：<detail>",
         "選択したフォルダを認識できません：<detail>"},
        {"folder_path_unsupported", [](const Messages& m) { return std::string(m.folder_path_unsupported()); },
         "The folder path contains unsupported characters.",
         "文件夹路径包含无法识别的字符",
         "フォルダのパスに認識できない文字が含まれています。"},
        {"folder_already_added", [](const Messages& m) { return std::string(m.folder_already_added()); },
         "This folder has already been added.",
         "这个文件夹已经添加过了",
         "このフォルダはすでに追加されています。"},
        {"err_folder_overlap(detail)", [](const Messages& m) { return m.err_folder_overlap(kDetail); },
         "This folder overlaps with “<detail>”, which is already added. Remove one of them first.",
         "这个文件夹与已添加的「<detail>」重叠，请先移除其中一个",
         "このフォルダは追加済みの「<detail>」と重なっています。どちらかを先に削除してください。"},
        {"folder_already_removed", [](const Messages& m) { return std::string(m.folder_already_removed()); },
         "This folder has already been removed.",
         "这个文件夹已经移除了",
         "このフォルダはすでに削除されています。"},
        {"folder_inaccessible", [](const Messages& m) { return std::string(m.folder_inaccessible()); },
         "The folder doesn't exist or can't be accessed.",
         "文件夹不存在或无法访问",
         "フォルダが存在しないか、アクセスできません。"},
        {"not_a_folder", [](const Messages& m) { return std::string(m.not_a_folder()); },
         "Please choose a folder.",
         "请选择文件夹",
         "フォルダを選択してください。"},
        {"media_not_found", [](const Messages& m) { return std::string(m.media_not_found()); },
         "Couldn't find this file. It may have been moved or deleted.",
         "找不到这个文件，可能已被移动或删除",
         "ファイルが見つかりません。移動または削除された可能性があります。"},
        {"media_moved", [](const Messages& m) { return std::string(m.media_moved()); },
         "The file is no longer in its original location. It may have been moved or deleted.",
         "文件已不在原位置，可能已被移动或删除",
         "ファイルが元の場所にありません。移動または削除された可能性があります。"},
        {"err_open(detail)", [](const Messages& m) { return m.err_open(kDetail); },
         "Couldn't open: <detail>",
         "无法打开：<detail>",
         "開けませんでした：<detail>"},
        {"no_duplicates", [](const Messages& m) { return std::string(m.no_duplicates()); },
         "No duplicates to process. Run duplicate detection first.",
         "没有待处理的重复文件，请先检测重复",
         "処理する重複ファイルがありません。先に重複を検出してください。"},
        {"no_display", [](const Messages& m) { return std::string(m.no_display()); },
         "No available display was found.",
         "没有找到可用的显示器",
         "使用できるディスプレイが見つかりません。"},
        {"err_launch_at_login(detail)", [](const Messages& m) { return m.err_launch_at_login(kDetail); },
         "Couldn't change the login item: <detail>",
         "无法修改登录启动项：<detail>",
         "ログイン項目を変更できませんでした：<detail>"},
        {"no_pending_update", [](const Messages& m) { return std::string(m.no_pending_update()); },
         "No update is ready to install. Check for updates first.",
         "没有可安装的更新，请先检查更新",
         "インストールできるアップデートがありません。先にアップデートを確認してください。"},
        {"err_update(detail)", [](const Messages& m) { return m.err_update(kDetail); },
         "Update failed: <detail>",
         "更新失败：<detail>",
         "アップデートに失敗しました：<detail>"},
        {"update_version_unverified", [](const Messages& m) { return std::string(m.update_version_unverified()); },
         "Couldn't verify the update's version, so it wasn't installed. Try again later, or download the latest version from the website.",
         "无法确认更新包的版本，已停止安装。请稍后重试，或从官网下载最新版本。",
         "アップデートのバージョンを確認できなかったため、インストールを中止しました。しばらくしてから再度お試しいただくか、公式サイトから最新版をダウンロードしてください。"},
        {"update_no_feed", [](const Messages& m) { return std::string(m.update_no_feed()); },
         "This build of Quorvane has no update feed, so it can't check for updates.",
         "此版本的 Quorvane 未配置更新源，无法检查更新",
         "この Quorvane のビルドにはアップデートの配信元が設定されていないため、アップデートを確認できません。"},
        {"err_update_rolled_back(failed, kept)", [](const Messages& m) { return m.err_update_rolled_back("2.0.0", "1.0.0"); },
         "The update to version 2.0.0 didn't start, so version 1.0.0 was kept.",
         "更新到 2.0.0 版本后无法启动，已保留 1.0.0 版本",
         "バージョン 2.0.0 へのアップデート後に起動できなかったため、バージョン 1.0.0 を引き続き使用します。"},
        {"err_http_client(detail)", [](const Messages& m) { return m.err_http_client(kDetail); },
         "Couldn't create the network client: <detail>",
         "无法创建网络客户端：<detail>",
         "ネットワーククライアントを作成できません：<detail>"},
        {"err_civitai_request_url(detail)", [](const Messages& m) { return m.err_civitai_request_url(kDetail); },
         "Invalid Civitai request URL: <detail>",
         "Civitai 请求地址无效：<detail>",
         "Civitai のリクエスト URL が正しくありません：<detail>"},
        {"err_civitai_unreadable(detail)", [](const Messages& m) { return m.err_civitai_unreadable(kDetail); },
         "Couldn't read the data returned by Civitai: <detail>",
         "Civitai 返回的数据无法识别：<detail>",
         "Civitai から返されたデータを読み取れません：<detail>"},
        {"request_timed_out", [](const Messages& m) { return std::string(m.request_timed_out()); },
         "the request timed out",
         "请求超时",
         "リクエストがタイムアウトしました"},
        {"connect_failed", [](const Messages& m) { return std::string(m.connect_failed()); },
         "couldn't connect",
         "无法连接",
         "接続できません"},
        {"err_civitai_access(detail)", [](const Messages& m) { return m.err_civitai_access(kDetail); },
         "Couldn't reach Civitai: <detail>",
         "访问 Civitai 失败：<detail>",
         "Civitai にアクセスできませんでした：<detail>"},
        {"err_civitai_status(503, detail)", [](const Messages& m) { return m.err_civitai_status(503, kDetail); },
         "Civitai returned an error (503): <detail>",
         "Civitai 返回错误（503）：<detail>",
         "Civitai がエラーを返しました（503）：<detail>"},
        {"err_civitai_status(503)", [](const Messages& m) { return m.err_civitai_status(503, std::nullopt); },
         "Civitai returned an error (503)",
         "Civitai 返回错误（503）",
         "Civitai がエラーを返しました（503）"},
        {"invalid_civitai_id", [](const Messages& m) { return std::string(m.invalid_civitai_id()); },
         "Invalid Civitai image ID.",
         "Civitai 图片编号无效",
         "Civitai の画像 ID が正しくありません。"},
        {"err_download_status(503)", [](const Messages& m) { return m.err_download_status(503); },
         "Download failed: Civitai returned 503",
         "下载失败：Civitai 返回 503",
         "ダウンロードに失敗しました：Civitai が 503 を返しました"},
        {"download_too_large", [](const Messages& m) { return std::string(m.download_too_large()); },
         "The file is larger than 1 GB. Download canceled.",
         "文件超过 1 GB，已取消下载",
         "ファイルが 1 GB を超えるため、ダウンロードを中止しました。"},
        {"invalid_favorite_url", [](const Messages& m) { return std::string(m.invalid_favorite_url()); },
         "Invalid favorite URL.",
         "收藏地址无效",
         "お気に入りの URL が正しくありません。"},
        {"favorite_host_not_allowed", [](const Messages& m) { return std::string(m.favorite_host_not_allowed()); },
         "Only files from Civitai's image servers can be saved to favorites.",
         "只能收藏来自 Civitai 图片服务器的文件",
         "お気に入りに保存できるのは Civitai の画像サーバーのファイルだけです。"},
};

// Returns a copy of text with the first occurrence of from swapped for to, or an unchanged copy
// when from is absent. For example, replaced on Update failed: <detail> with <detail> and {} gives
// Update failed: {}. The inserted text is never searched again, so a detail that itself contains
// the placeholder causes no second swap.
std::string replaced(std::string_view text, std::string_view from, std::string_view to) {
    std::string out(text);
    // npos from find means there is nothing to replace; otherwise exactly from.size() characters
    // at the match are overwritten.
    if (const auto at = out.find(from); at != std::string::npos) out.replace(at, from.size(), to);
    return out;
}

// Each Messages reference is fetched once and reused for every row. A row missing a translation,
// or an operation that returns another operation's text, fails with the row's label and the
// locale's column.
TEST(Messages, EveryOperationGivesItsExactTextInEachLanguage) {
    const Messages& en = messages_for(Locale::En);
    const Messages& zh_cn = messages_for(Locale::ZhCn);
    const Messages& ja = messages_for(Locale::Ja);
    // kDetail still holds the placeholder here, so each detail formatter must return its template
    // with <detail> standing exactly where the detail would go.
    for (const Row& row : kRows) {
        // A failure prints the row's operation label, for example err_civitai_status(503), which
        // keeps the two rows of a two-template operation apart.
        EXPECT_EQ(row.text(en), row.en) << row.operation;
        EXPECT_EQ(row.text(zh_cn), row.zh_cn) << row.operation;
        EXPECT_EQ(row.text(ja), row.ja) << row.operation;
    }
}

// Details are pasted in, never interpreted: braces, an empty text, line breaks and
// non-ASCII text come out exactly as they went in.
TEST(Messages, DetailFormattersPasteTheDetailLiterally) {
    // Format-style braces would be expanded or rejected if a formatter treated the detail as a
    // format string. The empty, multi-line and backslash-and-curly-quote texts must also come out
    // byte for byte, so each expected text is built by plain substitution.
    const std::string_view details[] = {"{}", "{0} {:>5} }{", "", "第一行\n第二行", "C:\\path\\“q”"};
    for (const std::string_view detail : details) {
        // Every row function reads this global, so from here on the whole table formats with this
        // detail.
        kDetail = detail;
        for (const Row& row : kRows) {
            // Only rows whose English text contains the placeholder use kDetail. Rows called with
            // fixed arguments, such as the rollback, column-width, download-status and
            // status-without-detail rows, are skipped.
            if (row.en.find(kPlaceholder) == std::string_view::npos) continue;
            // The expected text is the table entry with the detail put in place of the
            // placeholder. For err_io and the detail {}, that is Couldn't read or write the file:
            // {}.
            EXPECT_EQ(row.text(messages_for(Locale::En)), replaced(row.en, kPlaceholder, detail)) << row.operation;
            EXPECT_EQ(row.text(messages_for(Locale::ZhCn)), replaced(row.zh_cn, kPlaceholder, detail))
                << row.operation;
            EXPECT_EQ(row.text(messages_for(Locale::Ja)), replaced(row.ja, kPlaceholder, detail)) << row.operation;
        }
    }
    // Puts the placeholder back for any later use of the table; EXPECT failures do not leave the
    // test early, so this step runs even after mismatches.
    kDetail = kPlaceholder;
}

// Numbers must come out as plain decimal digits with no grouping separators in every locale, even
// at large values and at zero.
TEST(Messages, NumberFormattersWriteDecimalWithoutSeparators) {
    struct Case {
        Locale locale;
        std::string text;
        std::string_view expected;
    };
    const Messages& en = messages_for(Locale::En);
    const Messages& zh_cn = messages_for(Locale::ZhCn);
    const Messages& ja = messages_for(Locale::Ja);
    // Each text is produced while the array is built and compared afterwards. Bounds are written
    // as given, even inverted as 1000 and 20, and 4294967295 and 65535 appear without separators.
    // An empty detail still adds the colon and space: status 0 with an empty detail gives the text
    // ending in (0): and a trailing space. nullopt drops the colon entirely.
    const Case cases[] = {
        {Locale::En, en.err_column_width_range(0, 4'294'967'295),
         "Minimum column width must be between 0 and 4294967295 pixels."},
        {Locale::ZhCn, zh_cn.err_column_width_range(0, 4'294'967'295), "最小列宽需要在 0 到 4294967295 像素之间"},
        {Locale::Ja, ja.err_column_width_range(1000, 20),
         "最小列幅は 1000〜20 ピクセルの範囲で指定してください。"},
        {Locale::En, en.err_civitai_status(65'535, std::nullopt), "Civitai returned an error (65535)"},
        {Locale::En, en.err_civitai_status(0, ""), "Civitai returned an error (0): "},
        {Locale::ZhCn, zh_cn.err_civitai_status(429, ""), "Civitai 返回错误（429）："},
        {Locale::Ja, ja.err_civitai_status(500, ""), "Civitai がエラーを返しました（500）："},
        {Locale::En, en.err_civitai_status(404, "{}"), "Civitai returned an error (404): {}"},
        {Locale::En, en.err_download_status(65'535), "Download failed: Civitai returned 65535"},
        {Locale::Ja, ja.err_download_status(0), "ダウンロードに失敗しました：Civitai が 0 を返しました"},
    };
    // debug_name labels each failure with the locale the text was built in, since the cases mix
    // all three.
    for (const Case& c : cases) EXPECT_EQ(c.text, c.expected) << locale::debug_name(c.locale);
}

}  // namespace
}  // namespace quorvane_lib::i18n
