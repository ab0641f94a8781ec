/*
 * Supplies the Japanese text for Ja's message operations, with the same operations and arguments
 * as the English ones. Fixed texts are string literals returned as views; the err_* operations
 * join literal pieces with their arguments using join, and use full-width punctuation around them.
 */
#include "i18n/ja.hpp"

#include "i18n/join.hpp"

namespace quorvane_lib::i18n {

// The product name stays in Latin letters with a space before the Japanese, as in menu_hide,
// menu_quit, tray_quit and desktop_title.
std::string_view Ja::menu_about() const {
    return "Quorvane について";
}

std::string_view Ja::menu_services() const {
    return "サービス";
}

std::string_view Ja::menu_hide() const {
    return "Quorvane を隠す";
}

std::string_view Ja::menu_hide_others() const {
    return "ほかを隠す";
}

std::string_view Ja::menu_show_all() const {
    return "すべてを表示";
}

std::string_view Ja::menu_quit() const {
    return "Quorvane を終了";
}

std::string_view Ja::menu_file() const {
    return "ファイル";
}

std::string_view Ja::menu_close_window() const {
    return "ウインドウを閉じる";
}

std::string_view Ja::menu_edit() const {
    return "編集";
}

std::string_view Ja::menu_undo() const {
    return "取り消す";
}

std::string_view Ja::menu_redo() const {
    return "やり直す";
}

std::string_view Ja::menu_cut() const {
    return "カット";
}

std::string_view Ja::menu_copy() const {
    return "コピー";
}

std::string_view Ja::menu_paste() const {
    return "ペースト";
}

std::string_view Ja::menu_select_all() const {
    return "すべてを選択";
}

std::string_view Ja::menu_view() const {
    return "表示";
}

std::string_view Ja::menu_enter_full_screen() const {
    return "フルスクリーンにする";
}

std::string_view Ja::menu_window() const {
    return "ウインドウ";
}

std::string_view Ja::menu_minimize() const {
    return "しまう";
}

std::string_view Ja::menu_zoom() const {
    return "拡大／縮小";
}

std::string_view Ja::menu_help() const {
    return "ヘルプ";
}

std::string_view Ja::clipboard_failed() const {
    return "クリップボードに書き込めませんでした。";
}

std::string_view Ja::tray_library() const {
    return "ライブラリ";
}

std::string_view Ja::tray_settings() const {
    return "設定";
}

std::string_view Ja::tray_carousel() const {
    return "カルーセル";
}

// When on is true the label offers to turn the desktop background off, and when false to turn it
// on, matching the English pair.
std::string_view Ja::tray_desktop_background(bool on) const {
    return on ? "デスクトップ背景をオフにする" : "デスクトップ背景をオンにする";
}

std::string_view Ja::tray_quit() const {
    return "Quorvane を終了";
}

std::string_view Ja::carousel_title() const {
    return "カルーセル";
}

std::string_view Ja::desktop_title() const {
    return "Quorvane デスクトップ背景";
}

std::string_view Ja::add_folder_title() const {
    return "素材フォルダを追加";
}

std::string_view Ja::favorites_dir_title() const {
    return "Civitai のお気に入りの保存先を選択";
}

std::string_view Ja::duplicates_dir_title() const {
    return "重複ファイルの移動先フォルダを選択";
}

// A full-width colon ends the prefix with no space after it, so the detail follows directly; an
// empty detail leaves the sentence ending in the colon.
std::string Ja::err_database(std::string_view detail) const {
    return join({std::string_view("データベースの操作に失敗しました："), detail});
}

std::string Ja::err_io(std::string_view detail) const {
    return join({std::string_view("ファイルの読み書きに失敗しました："), detail});
}

std::string Ja::err_platform(std::string_view detail) const {
    return join({std::string_view("ウインドウまたはシステムの操作に失敗しました："), detail});
}

std::string Ja::err_data_format(std::string_view detail) const {
    return join({std::string_view("データの形式が正しくありません："), detail});
}

std::string Ja::err_background_task(std::string_view detail) const {
    return join({std::string_view("バックグラウンド処理が異常終了しました："), detail});
}

std::string Ja::err_start_job(std::string_view detail) const {
    return join({std::string_view("バックグラウンド処理を開始できません："), detail});
}

std::string_view Ja::job_busy() const {
    return "ほかの処理を実行中です。完了してからもう一度お試しください。";
}

std::string Ja::err_unknown_window(std::string_view detail) const {
    return join({std::string_view("不明なウインドウです："), detail});
}

std::string_view Ja::settings_not_saved() const {
    return "設定を保存できませんでした。";
}

// Returned whole; it holds no version number.
std::string_view Ja::database_too_new() const {
    return "このデータベースは新しいバージョンの Quorvane で作成されたため開けません。アプリをアップデートしてください。";
}

std::string_view Ja::migration_out_of_range() const {
    return "データベースの移行バージョンが範囲外です。";
}

// The bounds are joined by a wave dash, with a space before the first number and after the second:
// 200 and 800 give "最小列幅は 200〜800 ピクセルの範囲で指定してください。".
std::string Ja::err_column_width_range(std::uint32_t minimum, std::uint32_t maximum) const {
    return join({std::string_view("最小列幅は "), std::to_string(minimum), std::string_view("〜"), std::to_string(maximum), std::string_view(" ピクセルの範囲で指定してください。")});
}

// The count is written as a half-width digit with spaces around it.
std::string_view Ja::no_content_rating() const {
    return "レーティングを 1 つ以上選択してください。";
}

std::string Ja::err_folder_unrecognized(std::string_view detail) const {
    return join({std::string_view("選択したフォルダを認識できません："), detail});
}

std::string_view Ja::folder_path_unsupported() const {
    return "フォルダのパスに認識できない文字が含まれています。";
}

std::string_view Ja::folder_already_added() const {
    return "このフォルダはすでに追加されています。";
}

// The detail sits inside corner brackets in mid-sentence, the counterpart of the English
// typographic quotes.
std::string Ja::err_folder_overlap(std::string_view detail) const {
    return join({std::string_view("このフォルダは追加済みの「"), detail, std::string_view("」と重なっています。どちらかを先に削除してください。")});
}

std::string_view Ja::folder_already_removed() const {
    return "このフォルダはすでに削除されています。";
}

std::string_view Ja::folder_inaccessible() const {
    return "フォルダが存在しないか、アクセスできません。";
}

std::string_view Ja::not_a_folder() const {
    return "フォルダを選択してください。";
}

std::string_view Ja::media_not_found() const {
    return "ファイルが見つかりません。移動または削除された可能性があります。";
}

std::string_view Ja::media_moved() const {
    return "ファイルが元の場所にありません。移動または削除された可能性があります。";
}

// The shortest prefix here: the detail alone says what could not be opened.
std::string Ja::err_open(std::string_view detail) const {
    return join({std::string_view("開けませんでした："), detail});
}

std::string_view Ja::no_duplicates() const {
    return "処理する重複ファイルがありません。先に重複を検出してください。";
}

std::string_view Ja::no_display() const {
    return "使用できるディスプレイが見つかりません。";
}

std::string Ja::err_launch_at_login(std::string_view detail) const {
    return join({std::string_view("ログイン項目を変更できませんでした："), detail});
}

std::string_view Ja::no_pending_update() const {
    return "インストールできるアップデートがありません。先にアップデートを確認してください。";
}

std::string Ja::err_update(std::string_view detail) const {
    return join({std::string_view("アップデートに失敗しました："), detail});
}

std::string_view Ja::update_version_unverified() const {
    return "アップデートのバージョンを確認できなかったため、インストールを中止しました。しばらくしてから再度お試しいただくか、公式サイトから最新版をダウンロードしてください。";
}

std::string Ja::err_http_client(std::string_view detail) const {
    return join({std::string_view("ネットワーククライアントを作成できません："), detail});
}

// Both the service name and URL stay in Latin letters inside the Japanese sentence.
std::string Ja::err_civitai_request_url(std::string_view detail) const {
    return join({std::string_view("Civitai のリクエスト URL が正しくありません："), detail});
}

std::string Ja::err_civitai_unreadable(std::string_view detail) const {
    return join({std::string_view("Civitai から返されたデータを読み取れません："), detail});
}

// No closing full stop, unlike the sentences around it, so it can follow a colon as a detail.
std::string_view Ja::request_timed_out() const {
    return "リクエストがタイムアウトしました";
}

std::string_view Ja::connect_failed() const {
    return "接続できません";
}

std::string Ja::err_civitai_access(std::string_view detail) const {
    return join({std::string_view("Civitai にアクセスできませんでした："), detail});
}

// Same two forms as the English, with full-width parentheses: 404 and "Not Found" give "Civitai
// がエラーを返しました（404）：Not Found", and 404 alone gives "Civitai がエラーを返しました（404）".
std::string Ja::err_civitai_status(std::uint16_t status, std::optional<std::string_view> detail) const {
    const std::string code = std::to_string(status);
    if (detail) return join({std::string_view("Civitai がエラーを返しました（"), code, std::string_view("）："), *detail});
    return join({std::string_view("Civitai がエラーを返しました（"), code, std::string_view("）")});
}

std::string_view Ja::invalid_civitai_id() const {
    return "Civitai の画像 ID が正しくありません。";
}

// Word order puts the status in mid-sentence, so unlike the English one, a literal piece follows
// the number: 503 gives "ダウンロードに失敗しました：Civitai が 503 を返しました".
std::string Ja::err_download_status(std::uint16_t status) const {
    return join({std::string_view("ダウンロードに失敗しました：Civitai が "), std::to_string(status), std::string_view(" を返しました")});
}

// The limit is a fixed "1 GB" in the text, as in the English one.
std::string_view Ja::download_too_large() const {
    return "ファイルが 1 GB を超えるため、ダウンロードを中止しました。";
}

std::string_view Ja::invalid_favorite_url() const {
    return "お気に入りの URL が正しくありません。";
}

// Plain sentence that names the allowed servers only in words.
std::string_view Ja::favorite_host_not_allowed() const {
    return "お気に入りに保存できるのは Civitai の画像サーバーのファイルだけです。";
}

}  // namespace quorvane_lib::i18n
