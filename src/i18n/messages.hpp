#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quorvane_lib::i18n {

// Every user-visible native text. Plain operations return constant texts that live for
// the whole process; operations named err_* build a sentence around their arguments.
// Details are joined by plain concatenation, so a "{}" inside a detail stays literal.
class Messages {
public:
    virtual ~Messages() = default;

    virtual std::string_view menu_about() const = 0;
    virtual std::string_view menu_services() const = 0;
    virtual std::string_view menu_hide() const = 0;
    virtual std::string_view menu_hide_others() const = 0;
    virtual std::string_view menu_show_all() const = 0;
    virtual std::string_view menu_quit() const = 0;
    virtual std::string_view menu_file() const = 0;
    virtual std::string_view menu_close_window() const = 0;
    virtual std::string_view menu_edit() const = 0;
    virtual std::string_view menu_undo() const = 0;
    virtual std::string_view menu_redo() const = 0;
    virtual std::string_view menu_cut() const = 0;
    virtual std::string_view menu_copy() const = 0;
    virtual std::string_view menu_paste() const = 0;
    virtual std::string_view menu_select_all() const = 0;
    virtual std::string_view menu_view() const = 0;
    virtual std::string_view menu_enter_full_screen() const = 0;
    virtual std::string_view menu_window() const = 0;
    virtual std::string_view menu_minimize() const = 0;
    virtual std::string_view menu_zoom() const = 0;
    virtual std::string_view menu_help() const = 0;
    virtual std::string_view clipboard_failed() const = 0;
    virtual std::string_view tray_library() const = 0;
    virtual std::string_view tray_settings() const = 0;
    virtual std::string_view tray_carousel() const = 0;
    virtual std::string_view tray_desktop_background(bool on) const = 0;
    virtual std::string_view tray_quit() const = 0;
    virtual std::string_view carousel_title() const = 0;
    virtual std::string_view desktop_title() const = 0;
    virtual std::string_view add_folder_title() const = 0;
    virtual std::string_view favorites_dir_title() const = 0;
    virtual std::string_view duplicates_dir_title() const = 0;
    virtual std::string err_database(std::string_view detail) const = 0;
    virtual std::string err_io(std::string_view detail) const = 0;
    virtual std::string err_platform(std::string_view detail) const = 0;
    virtual std::string err_data_format(std::string_view detail) const = 0;
    virtual std::string err_background_task(std::string_view detail) const = 0;
    virtual std::string err_start_job(std::string_view detail) const = 0;
    virtual std::string_view job_busy() const = 0;
    virtual std::string err_unknown_window(std::string_view detail) const = 0;
    virtual std::string_view settings_not_saved() const = 0;
    virtual std::string_view database_too_new() const = 0;
    virtual std::string_view migration_out_of_range() const = 0;
    virtual std::string err_column_width_range(std::uint32_t minimum, std::uint32_t maximum) const = 0;
    virtual std::string_view no_content_rating() const = 0;
    virtual std::string err_folder_unrecognized(std::string_view detail) const = 0;
    virtual std::string_view folder_path_unsupported() const = 0;
    virtual std::string_view folder_already_added() const = 0;
    virtual std::string err_folder_overlap(std::string_view detail) const = 0;
    virtual std::string_view folder_already_removed() const = 0;
    virtual std::string_view folder_inaccessible() const = 0;
    virtual std::string_view not_a_folder() const = 0;
    virtual std::string_view media_not_found() const = 0;
    virtual std::string_view media_moved() const = 0;
    virtual std::string err_open(std::string_view detail) const = 0;
    virtual std::string_view no_duplicates() const = 0;
    virtual std::string_view no_display() const = 0;
    virtual std::string err_launch_at_login(std::string_view detail) const = 0;
    virtual std::string_view no_pending_update() const = 0;
    virtual std::string err_update(std::string_view detail) const = 0;
    virtual std::string_view update_version_unverified() const = 0;
    virtual std::string err_http_client(std::string_view detail) const = 0;
    virtual std::string err_civitai_request_url(std::string_view detail) const = 0;
    virtual std::string err_civitai_unreadable(std::string_view detail) const = 0;
    virtual std::string_view request_timed_out() const = 0;
    virtual std::string_view connect_failed() const = 0;
    virtual std::string err_civitai_access(std::string_view detail) const = 0;
    virtual std::string err_civitai_status(std::uint16_t status, std::optional<std::string_view> detail) const = 0;
    virtual std::string_view invalid_civitai_id() const = 0;
    virtual std::string err_download_status(std::uint16_t status) const = 0;
    virtual std::string_view download_too_large() const = 0;
    virtual std::string_view invalid_favorite_url() const = 0;
    virtual std::string_view favorite_host_not_allowed() const = 0;
};

}  // namespace quorvane_lib::i18n
