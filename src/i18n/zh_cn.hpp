#pragma once

#include "i18n/messages.hpp"

namespace quorvane_lib::i18n {

class ZhCn final : public Messages {
public:
    std::string_view menu_about() const override;
    std::string_view menu_services() const override;
    std::string_view menu_hide() const override;
    std::string_view menu_hide_others() const override;
    std::string_view menu_show_all() const override;
    std::string_view menu_quit() const override;
    std::string_view menu_file() const override;
    std::string_view menu_close_window() const override;
    std::string_view menu_edit() const override;
    std::string_view menu_undo() const override;
    std::string_view menu_redo() const override;
    std::string_view menu_cut() const override;
    std::string_view menu_copy() const override;
    std::string_view menu_paste() const override;
    std::string_view menu_select_all() const override;
    std::string_view menu_view() const override;
    std::string_view menu_enter_full_screen() const override;
    std::string_view menu_window() const override;
    std::string_view menu_minimize() const override;
    std::string_view menu_zoom() const override;
    std::string_view menu_help() const override;
    std::string_view clipboard_failed() const override;
    std::string_view tray_library() const override;
    std::string_view tray_settings() const override;
    std::string_view tray_carousel() const override;
    std::string_view tray_desktop_background(bool on) const override;
    std::string_view tray_quit() const override;
    std::string_view carousel_title() const override;
    std::string_view desktop_title() const override;
    std::string_view add_folder_title() const override;
    std::string_view favorites_dir_title() const override;
    std::string_view duplicates_dir_title() const override;
    std::string err_database(std::string_view detail) const override;
    std::string err_io(std::string_view detail) const override;
    std::string err_platform(std::string_view detail) const override;
    std::string err_data_format(std::string_view detail) const override;
    std::string err_background_task(std::string_view detail) const override;
    std::string err_start_job(std::string_view detail) const override;
    std::string_view job_busy() const override;
    std::string err_unknown_window(std::string_view detail) const override;
    std::string_view settings_not_saved() const override;
    std::string_view database_too_new() const override;
    std::string_view migration_out_of_range() const override;
    std::string err_column_width_range(std::uint32_t minimum, std::uint32_t maximum) const override;
    std::string_view no_content_rating() const override;
    std::string err_folder_unrecognized(std::string_view detail) const override;
    std::string_view folder_path_unsupported() const override;
    std::string_view folder_already_added() const override;
    std::string err_folder_overlap(std::string_view detail) const override;
    std::string_view folder_already_removed() const override;
    std::string_view folder_inaccessible() const override;
    std::string_view not_a_folder() const override;
    std::string_view media_not_found() const override;
    std::string_view media_moved() const override;
    std::string err_open(std::string_view detail) const override;
    std::string_view no_duplicates() const override;
    std::string_view no_display() const override;
    std::string err_launch_at_login(std::string_view detail) const override;
    std::string_view no_pending_update() const override;
    std::string err_update(std::string_view detail) const override;
    std::string_view update_version_unverified() const override;
    std::string err_http_client(std::string_view detail) const override;
    std::string err_civitai_request_url(std::string_view detail) const override;
    std::string err_civitai_unreadable(std::string_view detail) const override;
    std::string_view request_timed_out() const override;
    std::string_view connect_failed() const override;
    std::string err_civitai_access(std::string_view detail) const override;
    std::string err_civitai_status(std::uint16_t status, std::optional<std::string_view> detail) const override;
    std::string_view invalid_civitai_id() const override;
    std::string err_download_status(std::uint16_t status) const override;
    std::string_view download_too_large() const override;
    std::string_view invalid_favorite_url() const override;
    std::string_view favorite_host_not_allowed() const override;
};

}  // namespace quorvane_lib::i18n
