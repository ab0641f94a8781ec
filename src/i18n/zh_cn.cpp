/*
 * Supplies Simplified Chinese wording for the messages the application shows: menu and tray
 * labels, dialog and window titles, and error texts. Fixed messages return a string_view over a
 * string literal, which lives for the whole program, so callers may keep the view. Messages that
 * carry a caller's detail or a number build a new std::string with join, which concatenates the
 * pieces in the order given, so the detail lands after or inside fixed Chinese wording. No method
 * reads or writes member state, so any thread may call them.
 */
#include "i18n/zh_cn.hpp"

#include "i18n/join.hpp"

namespace quorvane_lib::i18n {

std::string_view ZhCn::menu_about() const {
    return "关于 Quorvane";
}

std::string_view ZhCn::menu_services() const {
    return "服务";
}

std::string_view ZhCn::menu_hide() const {
    return "隐藏 Quorvane";
}

std::string_view ZhCn::menu_hide_others() const {
    return "隐藏其他";
}

std::string_view ZhCn::menu_show_all() const {
    return "全部显示";
}

std::string_view ZhCn::menu_quit() const {
    return "退出 Quorvane";
}

std::string_view ZhCn::menu_file() const {
    return "文件";
}

std::string_view ZhCn::menu_close_window() const {
    return "关闭窗口";
}

std::string_view ZhCn::menu_edit() const {
    return "编辑";
}

std::string_view ZhCn::menu_undo() const {
    return "撤销";
}

std::string_view ZhCn::menu_redo() const {
    return "重做";
}

std::string_view ZhCn::menu_cut() const {
    return "剪切";
}

std::string_view ZhCn::menu_copy() const {
    return "拷贝";
}

std::string_view ZhCn::menu_paste() const {
    return "粘贴";
}

std::string_view ZhCn::menu_select_all() const {
    return "全选";
}

std::string_view ZhCn::menu_view() const {
    return "显示";
}

std::string_view ZhCn::menu_enter_full_screen() const {
    return "进入全屏幕";
}

std::string_view ZhCn::menu_window() const {
    return "窗口";
}

std::string_view ZhCn::menu_minimize() const {
    return "最小化";
}

std::string_view ZhCn::menu_zoom() const {
    return "缩放";
}

std::string_view ZhCn::menu_help() const {
    return "帮助";
}

std::string_view ZhCn::clipboard_failed() const {
    return "无法写入剪贴板";
}

std::string_view ZhCn::tray_library() const {
    return "图库";
}

std::string_view ZhCn::tray_settings() const {
    return "设置";
}

std::string_view ZhCn::tray_carousel() const {
    return "走马灯";
}

// The label offers the opposite of the current state: with on true the text is the command to turn
// the desktop background off, with on false the command to turn it on.
std::string_view ZhCn::tray_desktop_background(bool on) const {
    return on ? "关闭桌面背景" : "打开桌面背景";
}

std::string_view ZhCn::tray_quit() const {
    return "退出 Quorvane";
}

std::string_view ZhCn::carousel_title() const {
    return "走马灯";
}

std::string_view ZhCn::desktop_title() const {
    return "Quorvane 桌面背景";
}

std::string_view ZhCn::add_folder_title() const {
    return "添加素材文件夹";
}

std::string_view ZhCn::favorites_dir_title() const {
    return "选择 Civitai 收藏的保存位置";
}

std::string_view ZhCn::duplicates_dir_title() const {
    return "选择存放重复文件的文件夹";
}

// The detail follows the prefix directly, because the prefix already ends in a full-width colon;
// err_database with detail "disk full" yields the prefix then "disk full", with no added space.
std::string ZhCn::err_database(std::string_view detail) const {
    return join({std::string_view("数据库操作失败："), detail});
}

std::string ZhCn::err_io(std::string_view detail) const {
    return join({std::string_view("文件读写失败："), detail});
}

std::string ZhCn::err_platform(std::string_view detail) const {
    return join({std::string_view("窗口或系统操作失败："), detail});
}

std::string ZhCn::err_data_format(std::string_view detail) const {
    return join({std::string_view("数据格式错误："), detail});
}

// Jobs::run_job, through the current locale, passes either an exception's what() text or the words
// unknown exception as the detail here.
std::string ZhCn::err_background_task(std::string_view detail) const {
    return join({std::string_view("后台任务异常结束："), detail});
}

// Receives the system error text that the spawn hook returns when no job thread could be created.
std::string ZhCn::err_start_job(std::string_view detail) const {
    return join({std::string_view("无法启动后台任务："), detail});
}

// Jobs::start returns this, through the current locale, when a job other than a Scan is asked for
// while another job runs.
std::string_view ZhCn::job_busy() const {
    return "已有任务在进行，请等它完成后再试";
}

std::string ZhCn::err_unknown_window(std::string_view detail) const {
    return join({std::string_view("未知的窗口："), detail});
}

std::string_view ZhCn::settings_not_saved() const {
    return "设置无法序列化为对象";
}

std::string_view ZhCn::database_too_new() const {
    return "数据库由更新版本的 Quorvane 创建，当前版本无法打开，请升级应用。";
}

std::string_view ZhCn::migration_out_of_range() const {
    return "数据库迁移版本号超出范围";
}

// Both bounds are printed in decimal by std::to_string between fixed words: minimum 120 and
// maximum 600 put "120" and "600" into the sentence in that order.
std::string ZhCn::err_column_width_range(std::uint32_t minimum, std::uint32_t maximum) const {
    return join({std::string_view("最小列宽需要在 "), std::to_string(minimum), std::string_view(" 到 "), std::to_string(maximum), std::string_view(" 像素之间")});
}

std::string_view ZhCn::no_content_rating() const {
    return "请至少选择一个内容分级";
}

std::string ZhCn::err_folder_unrecognized(std::string_view detail) const {
    return join({std::string_view("无法识别选择的文件夹："), detail});
}

std::string_view ZhCn::folder_path_unsupported() const {
    return "文件夹路径包含无法识别的字符";
}

std::string_view ZhCn::folder_already_added() const {
    return "这个文件夹已经添加过了";
}

// Unlike the other wrappers, the detail sits mid-sentence inside corner brackets, with fixed text
// on both sides.
std::string ZhCn::err_folder_overlap(std::string_view detail) const {
    return join({std::string_view("这个文件夹与已添加的「"), detail, std::string_view("」重叠，请先移除其中一个")});
}

std::string_view ZhCn::folder_already_removed() const {
    return "这个文件夹已经移除了";
}

std::string_view ZhCn::folder_inaccessible() const {
    return "文件夹不存在或无法访问";
}

std::string_view ZhCn::not_a_folder() const {
    return "请选择文件夹";
}

std::string_view ZhCn::media_not_found() const {
    return "找不到这个文件，可能已被移动或删除";
}

std::string_view ZhCn::media_moved() const {
    return "文件已不在原位置，可能已被移动或删除";
}

std::string ZhCn::err_open(std::string_view detail) const {
    return join({std::string_view("无法打开："), detail});
}

std::string_view ZhCn::no_duplicates() const {
    return "没有待处理的重复文件，请先检测重复";
}

std::string_view ZhCn::no_display() const {
    return "没有找到可用的显示器";
}

std::string ZhCn::err_launch_at_login(std::string_view detail) const {
    return join({std::string_view("无法修改登录启动项："), detail});
}

std::string_view ZhCn::no_pending_update() const {
    return "没有可安装的更新，请先检查更新";
}

std::string ZhCn::err_update(std::string_view detail) const {
    return join({std::string_view("更新失败："), detail});
}

std::string_view ZhCn::update_version_unverified() const {
    return "无法确认更新包的版本，已停止安装。请稍后重试，或从官网下载最新版本。";
}

std::string ZhCn::err_http_client(std::string_view detail) const {
    return join({std::string_view("无法创建网络客户端："), detail});
}

std::string ZhCn::err_civitai_request_url(std::string_view detail) const {
    return join({std::string_view("Civitai 请求地址无效："), detail});
}

std::string ZhCn::err_civitai_unreadable(std::string_view detail) const {
    return join({std::string_view("Civitai 返回的数据无法识别："), detail});
}

std::string_view ZhCn::request_timed_out() const {
    return "请求超时";
}

std::string_view ZhCn::connect_failed() const {
    return "无法连接";
}

std::string ZhCn::err_civitai_access(std::string_view detail) const {
    return join({std::string_view("访问 Civitai 失败："), detail});
}

// The status is printed once and used in both forms; with a detail, status 429 gives the prefix,
// "429", a closing full-width parenthesis, a full-width colon and the detail, while without one
// the text stops after the parenthesis.
std::string ZhCn::err_civitai_status(std::uint16_t status, std::optional<std::string_view> detail) const {
    const std::string code = std::to_string(status);
    if (detail) return join({std::string_view("Civitai 返回错误（"), code, std::string_view("）："), *detail});
    return join({std::string_view("Civitai 返回错误（"), code, std::string_view("）")});
}

std::string_view ZhCn::invalid_civitai_id() const {
    return "Civitai 图片编号无效";
}

// The status is appended after the prefix with nothing following it, so status 503 ends the text
// with "503".
std::string ZhCn::err_download_status(std::uint16_t status) const {
    return join({std::string_view("下载失败：Civitai 返回 "), std::to_string(status)});
}

// The 1 GB figure is part of the literal, not computed from any value.
std::string_view ZhCn::download_too_large() const {
    return "文件超过 1 GB，已取消下载";
}

std::string_view ZhCn::invalid_favorite_url() const {
    return "收藏地址无效";
}

std::string_view ZhCn::favorite_host_not_allowed() const {
    return "只能收藏来自 Civitai 图片服务器的文件";
}

}  // namespace quorvane_lib::i18n
