#include "civitai/favorites.hpp"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <mutex>
#include <system_error>

#include "framework/runtime.hpp"
#include "i18n/locale.hpp"
#include "i18n/messages.hpp"
#include "text/ascii.hpp"
#include "text/utf8.hpp"

namespace quorvane_lib::civitai::favorites {

namespace fs = std::filesystem;

namespace {

// Calls `visit` with each entry name of the folder, as bytes, in listing order, until it
// answers true. A folder that cannot be opened has no entries.
template <typename Visit>
void each_entry(const fs::path& folder, Visit visit) {
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) return;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string_view name(entry->d_name);
        if (name == "." || name == "..") continue;
        if (visit(name)) break;
    }
    ::closedir(dir);
}

std::optional<std::string_view> extension_of_type(std::string_view type) {
    if (type == "image/jpeg") return "jpg";
    if (type == "image/png") return "png";
    if (type == "image/gif") return "gif";
    if (type == "image/webp") return "webp";
    if (type == "video/mp4") return "mp4";
    if (type == "video/webm") return "webm";
    return std::nullopt;
}

std::optional<std::string_view> extension_of_name(std::string_view extension) {
    if (extension == "jpg" || extension == "jpeg") return "jpg";
    for (std::string_view known : {"png", "gif", "webp", "mp4", "webm"}) {
        if (extension == known) return known;
    }
    return std::nullopt;
}

// The extension the last segment of the URL's path names, when it is one of the six.
std::optional<std::string_view> extension_of_url(const Url& url) {
    const std::string path = url.path();
    const std::string_view segment = std::string_view(path).substr(path.rfind('/') + 1);
    const auto dot = segment.rfind('.');
    if (dot == std::string_view::npos || dot + 1 == segment.size()) return std::nullopt;
    return extension_of_name(text::ascii_lower(segment.substr(dot + 1)));
}

// Ids whose save or removal is under way.
struct Busy {
    std::mutex mutex;
    std::condition_variable freed;
    std::set<std::int64_t> ids;  // guarded by mutex
};
Busy& busy() {
    static Busy* const shared = new Busy();  // never destroyed: threads may still use it at exit
    return *shared;
}

}  // namespace

std::set<std::int64_t> favorite_ids(const fs::path& folder) {
    std::set<std::int64_t> ids;
    each_entry(folder, [&](std::string_view name) {
        if (auto id = parse_favorite_id(name)) ids.insert(*id);
        return false;
    });
    return ids;
}

std::optional<fs::path> existing_file(const fs::path& folder, std::int64_t id) {
    std::optional<fs::path> found;
    each_entry(folder, [&](std::string_view name) {
        if (parse_favorite_id(name) != id) return false;
        found = folder / fs::path(std::string(name));
        return true;
    });
    return found;
}

Result<Url> validate_url(std::string_view text, const std::array<std::string, 2>& image_hosts) {
    auto url = Url::parse(text);
    if (!url) return fail(AppErrorCode::InvalidInput, std::string(i18n::current().invalid_favorite_url()));
    const std::string host = url->host();
    if (url->scheme() != "https" || std::find(image_hosts.begin(), image_hosts.end(), host) == image_hosts.end()) {
        return fail(AppErrorCode::InvalidInput, std::string(i18n::current().favorite_host_not_allowed()));
    }
    return std::move(*url);
}

std::string_view extension_for(std::optional<std::string_view> content_type, const Url& url) {
    return extension_for(content_type, url, url);
}

std::string_view extension_for(std::optional<std::string_view> content_type, const Url& answered, const Url& requested) {
    if (content_type) {
        const std::string_view type = text::utf8::trim_white_space(content_type->substr(0, content_type->find(';')));
        if (auto extension = extension_of_type(text::ascii_lower(type))) return *extension;
    }
    if (auto extension = extension_of_url(answered)) return *extension;
    if (auto extension = extension_of_url(requested)) return *extension;
    return "jpg";
}

Result<bool> remove(const fs::path& folder, std::int64_t id) {
    const auto target = existing_file(folder, id);
    if (!target) return false;
    // unlink(2), unlike remove(3), never deletes a folder: one that carries the name fails
    // here (and keeps the id a favourite, as the page is told). A link goes, its target stays.
    if (::unlink(target->c_str()) != 0) return fail(AppError::from_io(std::error_code(errno, std::generic_category())));
    return true;
}

void remove_stale_parts(const fs::path& folder) {
    static std::mutex mutex;
    static auto* const swept = new std::set<fs::path>();  // guarded by mutex; never destroyed, like busy()
    {
        std::lock_guard lock(mutex);
        if (!swept->insert(folder).second) return;
    }
    std::set<std::int64_t> ids;
    each_entry(folder, [&](std::string_view name) {
        if (auto id = parse_part_name(name)) ids.insert(*id);
        return false;
    });
    for (const std::int64_t id : ids) {
        // A save of this id running now owns its ".part" file: it is left to that save.
        const IdLock held(id, std::try_to_lock);
        if (!held.owns()) continue;
        const fs::path path = folder / part_name(id);
        struct stat info {};
        if (::lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode)) ::unlink(path.c_str());
    }
}

IdLock::IdLock(std::int64_t id, std::try_to_lock_t) : id_(id) {
    auto& state = busy();
    std::lock_guard lock(state.mutex);
    owns_ = state.ids.insert(id).second;
}

IdLock::IdLock(std::int64_t id) : id_(id) {
    auto& state = busy();
    std::unique_lock lock(state.mutex);
    if (state.ids.count(id) != 0) {
        framework::Runtime::WaitScope waiting;
        state.freed.wait(lock, [&] { return state.ids.count(id) == 0; });
    }
    state.ids.insert(id);
}

IdLock::~IdLock() {
    if (!owns_) return;
    auto& state = busy();
    {
        std::lock_guard lock(state.mutex);
        state.ids.erase(id_);
    }
    state.freed.notify_all();
}

}  // namespace quorvane_lib::civitai::favorites
