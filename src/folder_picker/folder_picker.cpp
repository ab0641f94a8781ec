/*
 * Shows the folder dialog on the blocking pool and turns its answer into a filesystem path. A
 * dialog failure becomes a Platform error and a cancel becomes an empty optional. A location that
 * is already a path passes unchanged. A string location must be a local file URI, which is
 * percent-decoded; every other string is an Internal error carrying the URI.
 */
#include "folder_picker/folder_picker.hpp"

#include <variant>

#include "blocking/blocking.hpp"
#include "framework/asset_scope.hpp"
#include "framework/dialogs.hpp"
#include "i18n/locale.hpp"
#include "i18n/messages.hpp"

namespace quorvane_lib::folder_picker {

namespace {

// A file URI names a place in the file system; anything else (a network location the
// dialog offered) cannot be used as a folder here.
Result<std::filesystem::path> to_path(const framework::Location& location) {
    if (const auto* path = std::get_if<std::filesystem::path>(&location)) return *path;
    const auto& uri = std::get<std::string>(location);
    constexpr std::string_view scheme = "file://";
    if (uri.rfind(scheme, 0) != 0) {
        return fail(AppErrorCode::Internal, i18n::current().err_folder_unrecognized("not a file URL: " + uri));
    }
    std::string_view rest = std::string_view(uri).substr(scheme.size());
    if (rest.empty() || rest.front() != '/') {  // "file://host/…" names another machine
        return fail(AppErrorCode::Internal, i18n::current().err_folder_unrecognized("not a local file URL: " + uri));
    }
    // Decoding fails on a truncated or non-hex escape or a decoded NUL byte, so "/a%2" and "/a%00"
    // are malformed while "/a%20b" becomes "/a b".
    auto decoded = framework::percent_decode(rest);
    if (!decoded) {
        return fail(AppErrorCode::Internal, i18n::current().err_folder_unrecognized("malformed file URL: " + uri));
    }
    return std::filesystem::path(*decoded);
}

}  // namespace

Result<std::optional<std::filesystem::path>> choose_folder(const framework::AppHandle& app, std::string title,
                                                           std::string parent) {
    // The job holds its own copy of app and the moved title and parent, so it owns everything it
    // reads on the pool thread.
    auto answer = blocking::run([app, dialog = framework::FolderDialog{std::move(title), std::move(parent)}]()
                                    -> Result<std::optional<framework::Location>> {
        auto picked = app.dialogs().pick_folder(dialog);
        if (!picked) return fail(AppError::from_platform(picked.error().message));
        return std::move(*picked);
    });
    if (!answer) return fail(answer.error());
    // An empty answer means the user cancelled: success with no path.
    if (!*answer) return std::optional<std::filesystem::path>();
    auto path = to_path(**answer);
    if (!path) return fail(path.error());
    return std::optional<std::filesystem::path>(std::move(*path));
}

}  // namespace quorvane_lib::folder_picker
