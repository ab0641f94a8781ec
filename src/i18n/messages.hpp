/*
 * Defines the per-language message table and the catalogue that serves it. A MessageTexts holds
 * one string_view per message; a Messages keeps a reference to one such table and answers each
 * request from it, returning plain entries as stored and sending err_* templates with their
 * arguments through fill, after turning any numbers into decimal strings. Neither the table nor
 * the characters its views point to are copied, so both must outlive every Messages built on them,
 * which string literals in static storage satisfy. The catalogue holds no other state, so its
 * calls may come in any order.
 */
#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

namespace quorvane_lib::i18n {

// The texts of one language. Entries named err_* are templates: each "{}" is replaced,
// in order, by an argument.
struct MessageTexts {
    // Each field is read by exactly one accessor named like it, except the two
    // tray_desktop_background_* fields and the two err_civitai_status* fields, between which one
    // accessor each chooses; a new entry needs both a field here and an accessor below.
    std::string_view menu_about;
    std::string_view menu_services;
    std::string_view menu_hide;
    std::string_view menu_hide_others;
    std::string_view menu_show_all;
    std::string_view menu_quit;
    std::string_view menu_file;
    std::string_view menu_close_window;
    std::string_view menu_edit;
    std::string_view menu_undo;
    std::string_view menu_redo;
    std::string_view menu_cut;
    std::string_view menu_copy;
    std::string_view menu_paste;
    std::string_view menu_select_all;
    std::string_view menu_view;
    std::string_view menu_enter_full_screen;
    std::string_view menu_window;
    std::string_view menu_minimize;
    std::string_view menu_zoom;
    std::string_view menu_help;
    std::string_view clipboard_failed;
    std::string_view tray_library;
    std::string_view tray_settings;
    std::string_view tray_carousel;
    // The pair behind tray_desktop_background: _on is returned when on is true, _off when it is
    // false.
    std::string_view tray_desktop_background_on;
    std::string_view tray_desktop_background_off;
    std::string_view tray_quit;
    std::string_view carousel_title;
    std::string_view desktop_title;
    std::string_view add_folder_title;
    std::string_view favorites_dir_title;
    std::string_view duplicates_dir_title;
    // The template is filled with a single detail; if the text has no "{}", the detail is dropped
    // rather than appended.
    std::string_view err_database;
    std::string_view err_io;
    std::string_view err_platform;
    std::string_view err_data_format;
    std::string_view err_background_task;
    std::string_view err_start_job;
    // Plain entries like this one are returned as views without passing through fill, so a "{}" in
    // them would show literally.
    std::string_view job_busy;
    std::string_view err_unknown_window;
    std::string_view settings_not_saved;
    std::string_view database_too_new;
    std::string_view migration_out_of_range;
    // Two placeholders, filled in order with the minimum and then the maximum, each as decimal
    // digits.
    std::string_view err_column_width_range;
    std::string_view no_content_rating;
    std::string_view err_folder_unrecognized;
    std::string_view folder_path_unsupported;
    std::string_view folder_already_added;
    std::string_view err_folder_overlap;
    std::string_view folder_already_removed;
    std::string_view folder_inaccessible;
    std::string_view not_a_folder;
    std::string_view media_not_found;
    std::string_view media_moved;
    std::string_view err_open;
    std::string_view no_duplicates;
    std::string_view no_display;
    std::string_view err_launch_at_login;
    std::string_view no_pending_update;
    std::string_view err_update;
    std::string_view update_version_unverified;
    std::string_view update_no_feed;
    // Filled with the version that failed first and the version kept second; a template cannot
    // reorder them, since placeholders are taken strictly in order.
    std::string_view err_update_rolled_back;
    std::string_view err_http_client;
    std::string_view err_civitai_request_url;
    std::string_view err_civitai_unreadable;
    std::string_view request_timed_out;
    std::string_view connect_failed;
    // Plain text; no size is filled into it, so any limit must be written in the text itself.
    std::string_view response_too_large;
    std::string_view err_civitai_access;
    // Two placeholders, the status code then the detail; chosen by err_civitai_status when a
    // detail is present.
    std::string_view err_civitai_status_with_detail;
    // One placeholder, the status code only; used when no detail is given.
    std::string_view err_civitai_status;
    std::string_view invalid_civitai_id;
    // One placeholder for the status as decimal digits.
    std::string_view err_download_status;
    std::string_view download_too_large;
    std::string_view invalid_favorite_url;
    std::string_view favorite_host_not_allowed;
};

// Every user-visible native text, in one language. Plain operations return constant texts
// that live for the whole process; operations named err_* build a sentence around their
// arguments by plain concatenation, so a "{}" inside an argument stays literal.
class Messages {
public:
    // Keeps a reference to texts, not a copy, so the table must outlive this object; constexpr
    // lets a catalogue be built from a constant table.
    explicit constexpr Messages(const MessageTexts& texts) : texts_(texts) {}

    // Each plain accessor returns the stored view unchanged, so its characters live as long as the
    // table's own text does.
    std::string_view menu_about() const { return texts_.menu_about; }
    std::string_view menu_services() const { return texts_.menu_services; }
    std::string_view menu_hide() const { return texts_.menu_hide; }
    std::string_view menu_hide_others() const { return texts_.menu_hide_others; }
    std::string_view menu_show_all() const { return texts_.menu_show_all; }
    std::string_view menu_quit() const { return texts_.menu_quit; }
    std::string_view menu_file() const { return texts_.menu_file; }
    std::string_view menu_close_window() const { return texts_.menu_close_window; }
    std::string_view menu_edit() const { return texts_.menu_edit; }
    std::string_view menu_undo() const { return texts_.menu_undo; }
    std::string_view menu_redo() const { return texts_.menu_redo; }
    std::string_view menu_cut() const { return texts_.menu_cut; }
    std::string_view menu_copy() const { return texts_.menu_copy; }
    std::string_view menu_paste() const { return texts_.menu_paste; }
    std::string_view menu_select_all() const { return texts_.menu_select_all; }
    std::string_view menu_view() const { return texts_.menu_view; }
    std::string_view menu_enter_full_screen() const { return texts_.menu_enter_full_screen; }
    std::string_view menu_window() const { return texts_.menu_window; }
    std::string_view menu_minimize() const { return texts_.menu_minimize; }
    std::string_view menu_zoom() const { return texts_.menu_zoom; }
    std::string_view menu_help() const { return texts_.menu_help; }
    std::string_view clipboard_failed() const { return texts_.clipboard_failed; }
    std::string_view tray_library() const { return texts_.tray_library; }
    std::string_view tray_settings() const { return texts_.tray_settings; }
    std::string_view tray_carousel() const { return texts_.tray_carousel; }
    // No text is built here; the choice is only between two stored views.
    std::string_view tray_desktop_background(bool on) const {
        return on ? texts_.tray_desktop_background_on : texts_.tray_desktop_background_off;
    }
    std::string_view tray_quit() const { return texts_.tray_quit; }
    std::string_view carousel_title() const { return texts_.carousel_title; }
    std::string_view desktop_title() const { return texts_.desktop_title; }
    std::string_view add_folder_title() const { return texts_.add_folder_title; }
    std::string_view favorites_dir_title() const { return texts_.favorites_dir_title; }
    std::string_view duplicates_dir_title() const { return texts_.duplicates_dir_title; }
    // Each one-argument err_* call passes its detail as the sole argument to fill and returns a
    // new string the caller owns.
    std::string err_database(std::string_view detail) const { return fill(texts_.err_database, {detail}); }
    std::string err_io(std::string_view detail) const { return fill(texts_.err_io, {detail}); }
    std::string err_platform(std::string_view detail) const { return fill(texts_.err_platform, {detail}); }
    std::string err_data_format(std::string_view detail) const { return fill(texts_.err_data_format, {detail}); }
    std::string err_background_task(std::string_view detail) const { return fill(texts_.err_background_task, {detail}); }
    std::string err_start_job(std::string_view detail) const { return fill(texts_.err_start_job, {detail}); }
    std::string_view job_busy() const { return texts_.job_busy; }
    std::string err_unknown_window(std::string_view detail) const { return fill(texts_.err_unknown_window, {detail}); }
    std::string_view settings_not_saved() const { return texts_.settings_not_saved; }
    std::string_view database_too_new() const { return texts_.database_too_new; }
    std::string_view migration_out_of_range() const { return texts_.migration_out_of_range; }
    // Both numbers are turned into strings first, and those temporaries stay alive until fill
    // returns, as the initializer list refers to them: 200 and 800 are filled in as "200" and
    // "800".
    std::string err_column_width_range(std::uint32_t minimum, std::uint32_t maximum) const {
        return fill(texts_.err_column_width_range, {std::to_string(minimum), std::to_string(maximum)});
    }
    std::string_view no_content_rating() const { return texts_.no_content_rating; }
    std::string err_folder_unrecognized(std::string_view detail) const { return fill(texts_.err_folder_unrecognized, {detail}); }
    std::string_view folder_path_unsupported() const { return texts_.folder_path_unsupported; }
    std::string_view folder_already_added() const { return texts_.folder_already_added; }
    // The detail is the only argument; where it lands is up to the template, so it may sit
    // mid-sentence.
    std::string err_folder_overlap(std::string_view detail) const { return fill(texts_.err_folder_overlap, {detail}); }
    std::string_view folder_already_removed() const { return texts_.folder_already_removed; }
    std::string_view folder_inaccessible() const { return texts_.folder_inaccessible; }
    std::string_view not_a_folder() const { return texts_.not_a_folder; }
    std::string_view media_not_found() const { return texts_.media_not_found; }
    std::string_view media_moved() const { return texts_.media_moved; }
    std::string err_open(std::string_view detail) const { return fill(texts_.err_open, {detail}); }
    std::string_view no_duplicates() const { return texts_.no_duplicates; }
    std::string_view no_display() const { return texts_.no_display; }
    std::string err_launch_at_login(std::string_view detail) const { return fill(texts_.err_launch_at_login, {detail}); }
    std::string_view no_pending_update() const { return texts_.no_pending_update; }
    std::string err_update(std::string_view detail) const { return fill(texts_.err_update, {detail}); }
    std::string_view update_version_unverified() const { return texts_.update_version_unverified; }
    std::string_view update_no_feed() const { return texts_.update_no_feed; }
    std::string err_update_rolled_back(std::string_view failed_version, std::string_view kept_version) const {
        return fill(texts_.err_update_rolled_back, {failed_version, kept_version});
    }
    std::string err_http_client(std::string_view detail) const { return fill(texts_.err_http_client, {detail}); }
    std::string err_civitai_request_url(std::string_view detail) const { return fill(texts_.err_civitai_request_url, {detail}); }
    std::string err_civitai_unreadable(std::string_view detail) const { return fill(texts_.err_civitai_unreadable, {detail}); }
    std::string_view request_timed_out() const { return texts_.request_timed_out; }
    std::string_view connect_failed() const { return texts_.connect_failed; }
    std::string_view response_too_large() const { return texts_.response_too_large; }
    std::string err_civitai_access(std::string_view detail) const { return fill(texts_.err_civitai_access, {detail}); }
    // The code is converted once; a present detail, even an empty one, selects the with_detail
    // template. For example 404 and "Not Found" fill it with {"404", "Not Found"}, while 404 and
    // no detail fill the plain template with {"404"}.
    std::string err_civitai_status(std::uint16_t status, std::optional<std::string_view> detail) const {
        const std::string code = std::to_string(status);
        if (detail) return fill(texts_.err_civitai_status_with_detail, {code, *detail});
        return fill(texts_.err_civitai_status, {code});
    }
    std::string_view invalid_civitai_id() const { return texts_.invalid_civitai_id; }
    // 503 fills the template with {"503"}.
    std::string err_download_status(std::uint16_t status) const {
        return fill(texts_.err_download_status, {std::to_string(status)});
    }
    std::string_view download_too_large() const { return texts_.download_too_large; }
    std::string_view invalid_favorite_url() const { return texts_.invalid_favorite_url; }
    std::string_view favorite_host_not_allowed() const { return texts_.favorite_host_not_allowed; }

private:
    // Joins the template's literal pieces with the arguments; extra placeholders stay empty.
    static std::string fill(std::string_view text, std::initializer_list<std::string_view> arguments);

    // A reference member, so a Messages cannot be reassigned, and copies share the same table.
    const MessageTexts& texts_;
};

}  // namespace quorvane_lib::i18n
