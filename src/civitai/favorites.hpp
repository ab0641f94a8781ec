#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "civitai/client.hpp"
#include "civitai/url.hpp"
#include "error/result.hpp"

namespace quorvane_lib::civitai::favorites {

// A favourite is a file named "civitai-<id>.<extension>" in the favourites folder; the
// program keeps no list of its own. Names are read as bytes, so a name that is not UTF-8
// is simply not a favourite and never stops a listing.

// The id a directory entry's name stands for: "civitai-", a decimal id above 0 (an
// optional sign, leading zeros allowed), exactly one ".", a non-empty extension.
std::optional<std::int64_t> parse_favorite_id(std::string_view name);

// ".civitai-<id>.part": the hidden file a download of `id` is written to until it is complete.
std::string part_name(std::int64_t id);
// The id of a name exactly as part_name() spells it (no sign, no leading zeros), else none.
std::optional<std::int64_t> parse_part_name(std::string_view name);

// The ids of the folder's entries; a folder that cannot be listed holds none.
std::set<std::int64_t> favorite_ids(const std::filesystem::path& folder);

// The first entry, in listing order, whose name stands for `id`.
std::optional<std::filesystem::path> existing_file(const std::filesystem::path& folder, std::int64_t id);

// The URL when it is https on one of `image_hosts` (port, path and query are free).
// InvalidInput with invalid_favorite_url or favorite_host_not_allowed otherwise.
Result<Url> validate_url(std::string_view text, const std::array<std::string, 2>& image_hosts);

// jpg, png, gif, webp, mp4 or webm: from the Content-Type when it is one of the six
// types, else from the last path segment's extension, else jpg.
std::string_view extension_for(std::optional<std::string_view> content_type, const Url& url);
// The same for a download that was redirected from `requested` to `answered`: when neither
// the Content-Type nor the answering address names one of the six, the address first asked
// for does (a video behind a redirect to a bare name is no jpg); only then jpg.
std::string_view extension_for(std::optional<std::string_view> content_type, const Url& answered, const Url& requested);

// Downloads `url` into the folder as the favourite `id`: the body streams into the hidden
// ".civitai-<id>.part" (opened without following a link), counted against the client's
// limit as it arrives, flushed to disk, then renamed to its final name. Redirects are
// followed over https to the image hosts only. On any failure neither the final name nor
// the ".part" file is left behind. Hold an IdLock for `id` around it.
Result<std::filesystem::path> download(const CivitaiClient& client, const Url& url, const std::filesystem::path& folder,
                                       std::int64_t id);

// Deletes the first entry for `id`, in listing order, whatever its kind. Whether one was
// deleted; Io when it cannot be, so a folder carrying the name fails and stays. Hold an
// IdLock for `id` around it.
Result<bool> remove(const std::filesystem::path& folder, std::int64_t id);

// Deletes the ".part" files of downloads that ended with the program (killed, crashed, a
// lost machine): plain files named exactly as part_name() spells them whose id no save of
// this process holds. Every other entry stays. Done once per folder and process, the first
// time it is called for that folder; later calls do nothing.
void remove_stale_parts(const std::filesystem::path& folder);

// Serialises the saves and removals of one id across threads: the second of two saves
// waits for the first and then finds its file. A task worker waiting here is replaced
// for the time being.
class IdLock {
public:
    explicit IdLock(std::int64_t id);
    // Takes the id only when nobody holds it; owns() says whether it did.
    IdLock(std::int64_t id, std::try_to_lock_t);
    ~IdLock();
    IdLock(const IdLock&) = delete;
    IdLock& operator=(const IdLock&) = delete;

    bool owns() const { return owns_; }

private:
    std::int64_t id_;
    bool owns_ = true;
};

}  // namespace quorvane_lib::civitai::favorites
