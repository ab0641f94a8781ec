/*
 * Supplies the English text for En's message operations. Fixed texts are string literals, which
 * live for the whole process, so the returned views never dangle. The err_* operations build a new
 * std::string with join, putting each argument after or between literal pieces exactly as given,
 * with no escaping or trimming. Numbers are written as decimal digits through std::to_string.
 */
#include "i18n/en.hpp"

#include "i18n/join.hpp"

namespace quorvane_lib::i18n {

// The application name is written into several texts (this one, menu_hide, menu_quit, tray_quit,
// desktop_title, database_too_new), so a rename must touch each of them.
std::string_view En::menu_about() const {
    return "About Quorvane";
}

std::string_view En::menu_services() const {
    return "Services";
}

std::string_view En::menu_hide() const {
    return "Hide Quorvane";
}

std::string_view En::menu_hide_others() const {
    return "Hide Others";
}

std::string_view En::menu_show_all() const {
    return "Show All";
}

std::string_view En::menu_quit() const {
    return "Quit Quorvane";
}

std::string_view En::menu_file() const {
    return "File";
}

std::string_view En::menu_close_window() const {
    return "Close Window";
}

std::string_view En::menu_edit() const {
    return "Edit";
}

std::string_view En::menu_undo() const {
    return "Undo";
}

std::string_view En::menu_redo() const {
    return "Redo";
}

std::string_view En::menu_cut() const {
    return "Cut";
}

std::string_view En::menu_copy() const {
    return "Copy";
}

std::string_view En::menu_paste() const {
    return "Paste";
}

std::string_view En::menu_select_all() const {
    return "Select All";
}

std::string_view En::menu_view() const {
    return "View";
}

std::string_view En::menu_enter_full_screen() const {
    return "Enter Full Screen";
}

std::string_view En::menu_window() const {
    return "Window";
}

std::string_view En::menu_minimize() const {
    return "Minimize";
}

std::string_view En::menu_zoom() const {
    return "Zoom";
}

std::string_view En::menu_help() const {
    return "Help";
}

// Full sentences end with a full stop; the short labels above do not.
std::string_view En::clipboard_failed() const {
    return "Couldn't write to the clipboard.";
}

std::string_view En::tray_library() const {
    return "Library";
}

std::string_view En::tray_settings() const {
    return "Settings";
}

std::string_view En::tray_carousel() const {
    return "Carousel";
}

// When on is true the label offers to turn the desktop background off, and when it is false, to
// turn it on.
std::string_view En::tray_desktop_background(bool on) const {
    return on ? "Turn Off Desktop Background" : "Turn On Desktop Background";
}

std::string_view En::tray_quit() const {
    return "Quit Quorvane";
}

std::string_view En::carousel_title() const {
    return "Carousel";
}

std::string_view En::desktop_title() const {
    return "Quorvane Desktop Background";
}

std::string_view En::add_folder_title() const {
    return "Add Media Folder";
}

std::string_view En::favorites_dir_title() const {
    return "Choose Where to Save Civitai Favorites";
}

std::string_view En::duplicates_dir_title() const {
    return "Choose a Folder for Duplicate Files";
}

// The detail follows the colon and space; an empty detail leaves the sentence ending in ": ".
std::string En::err_database(std::string_view detail) const {
    return join({std::string_view("Database operation failed: "), detail});
}

std::string En::err_io(std::string_view detail) const {
    return join({std::string_view("Couldn't read or write the file: "), detail});
}

std::string En::err_platform(std::string_view detail) const {
    return join({std::string_view("Window or system operation failed: "), detail});
}

std::string En::err_data_format(std::string_view detail) const {
    return join({std::string_view("Invalid data format: "), detail});
}

std::string En::err_background_task(std::string_view detail) const {
    return join({std::string_view("A background task stopped unexpectedly: "), detail});
}

std::string En::err_start_job(std::string_view detail) const {
    return join({std::string_view("Couldn't start the background task: "), detail});
}

std::string_view En::job_busy() const {
    return "Another task is in progress. Try again when it finishes.";
}

std::string En::err_unknown_window(std::string_view detail) const {
    return join({std::string_view("Unknown window: "), detail});
}

std::string_view En::settings_not_saved() const {
    return "Settings couldn't be saved.";
}

// Returned whole; no version number is put into it.
std::string_view En::database_too_new() const {
    return "This database was created by a newer version of Quorvane and can't be opened. Please update the app.";
}

std::string_view En::migration_out_of_range() const {
    return "Database migration version is out of range.";
}

// Both bounds become digits set between fixed words: minimum 200 and maximum 800 give "Minimum
// column width must be between 200 and 800 pixels."
std::string En::err_column_width_range(std::uint32_t minimum, std::uint32_t maximum) const {
    return join({std::string_view("Minimum column width must be between "), std::to_string(minimum), std::string_view(" and "), std::to_string(maximum), std::string_view(" pixels.")});
}

std::string_view En::no_content_rating() const {
    return "Select at least one content rating.";
}

std::string En::err_folder_unrecognized(std::string_view detail) const {
    return join({std::string_view("Couldn't recognize the selected folder: "), detail});
}

std::string_view En::folder_path_unsupported() const {
    return "The folder path contains unsupported characters.";
}

std::string_view En::folder_already_added() const {
    return "This folder has already been added.";
}

// The detail is set inside typographic quotes in mid-sentence, so this template has literal text
// on both sides of its argument.
std::string En::err_folder_overlap(std::string_view detail) const {
    return join({std::string_view("This folder overlaps with “"), detail, std::string_view("”, which is already added. Remove one of them first.")});
}

std::string_view En::folder_already_removed() const {
    return "This folder has already been removed.";
}

std::string_view En::folder_inaccessible() const {
    return "The folder doesn't exist or can't be accessed.";
}

std::string_view En::not_a_folder() const {
    return "Please choose a folder.";
}

std::string_view En::media_not_found() const {
    return "Couldn't find this file. It may have been moved or deleted.";
}

// Differs from media_not_found only in its first sentence; both share the same closing sentence.
std::string_view En::media_moved() const {
    return "The file is no longer in its original location. It may have been moved or deleted.";
}

// Unlike the other err_* texts, the prefix names no subject; the detail alone says what could not
// be opened.
std::string En::err_open(std::string_view detail) const {
    return join({std::string_view("Couldn't open: "), detail});
}

std::string_view En::no_duplicates() const {
    return "No duplicates to process. Run duplicate detection first.";
}

std::string_view En::no_display() const {
    return "No available display was found.";
}

std::string En::err_launch_at_login(std::string_view detail) const {
    return join({std::string_view("Couldn't change the login item: "), detail});
}

std::string_view En::no_pending_update() const {
    return "No update is ready to install. Check for updates first.";
}

std::string En::err_update(std::string_view detail) const {
    return join({std::string_view("Update failed: "), detail});
}

std::string_view En::update_version_unverified() const {
    return "Couldn't verify the update's version, so it wasn't installed. Try again later, or download the latest version from the website.";
}

std::string En::err_http_client(std::string_view detail) const {
    return join({std::string_view("Couldn't create the network client: "), detail});
}

std::string En::err_civitai_request_url(std::string_view detail) const {
    return join({std::string_view("Invalid Civitai request URL: "), detail});
}

std::string En::err_civitai_unreadable(std::string_view detail) const {
    return join({std::string_view("Couldn't read the data returned by Civitai: "), detail});
}

// Lowercase and without a full stop, unlike the sentences around it, so it can read as a fragment
// after a colon when passed as a detail.
std::string_view En::request_timed_out() const {
    return "the request timed out";
}

std::string_view En::connect_failed() const {
    return "couldn't connect";
}

std::string En::err_civitai_access(std::string_view detail) const {
    return join({std::string_view("Couldn't reach Civitai: "), detail});
}

// The status is converted once and shared by both forms: 404 with detail "Not Found" gives
// "Civitai returned an error (404): Not Found", and 404 with no detail gives "Civitai returned an
// error (404)". A detail that is present but empty still takes the first form, ending in "): ".
std::string En::err_civitai_status(std::uint16_t status, std::optional<std::string_view> detail) const {
    const std::string code = std::to_string(status);
    if (detail) return join({std::string_view("Civitai returned an error ("), code, std::string_view("): "), *detail});
    return join({std::string_view("Civitai returned an error ("), code, std::string_view(")")});
}

std::string_view En::invalid_civitai_id() const {
    return "Invalid Civitai image ID.";
}

// The status closes the sentence with no full stop: 503 gives "Download failed: Civitai returned
// 503".
std::string En::err_download_status(std::uint16_t status) const {
    return join({std::string_view("Download failed: Civitai returned "), std::to_string(status)});
}

// The limit is written into the text as a fixed "1 GB"; it is not computed from any value here.
std::string_view En::download_too_large() const {
    return "The file is larger than 1 GB. Download canceled.";
}

std::string_view En::invalid_favorite_url() const {
    return "Invalid favorite URL.";
}

// Plain sentence; it names the allowed servers only in words and holds no host name.
std::string_view En::favorite_host_not_allowed() const {
    return "Only files from Civitai's image servers can be saved to favorites.";
}

}  // namespace quorvane_lib::i18n
