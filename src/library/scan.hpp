#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "db/db.hpp"
#include "error/result.hpp"
#include "library/probe/format.hpp"
#include "library/probe/probe.hpp"
#include "parallel/work_pool.hpp"

namespace quorvane_lib::library::scan {

// What the catalogue holds for one path of the folder.
struct Known {
    std::int64_t size = 0;
    std::int64_t modified_at = 0;  // milliseconds since 1970
};

// A new or changed file waiting to be saved.
struct Scanned {
    std::optional<probe::MediaProbe> probe;
    std::string path;
    std::int64_t size = 0;
    std::int64_t modified_at = 0;
    probe::MediaFormat format;
};

struct ScanCounts {
    std::uint64_t added = 0;
    std::uint64_t updated = 0;
    std::uint64_t removed = 0;
    std::uint64_t unchanged = 0;
    friend bool operator==(const ScanCounts&, const ScanCounts&) = default;
};

// The scan's only link to the job that runs it.
class ScanObserver {
public:
    virtual ~ScanObserver() = default;
    // One more file was taken; count is the number taken so far in this folder (1, 2, ...).
    virtual void on_file(std::uint64_t count) = 0;
    // Rows were written: a batch saved, or vanished rows deleted.
    virtual void on_batch_saved() = 0;
    virtual bool cancelled() = 0;
};

// One entry of a directory as the listing reports it, links not followed.
struct DirEntry {
    enum class Type : std::uint8_t { Directory, Regular, Other };
    std::string name;
    Type type = Type::Other;
};

// Lists one directory; fills in the system's error text when it cannot. The walk goes
// through this so that tests can make a directory unlistable even when run as root.
using ListDirectory = std::function<bool(const std::string& dir, std::vector<DirEntry>& entries, std::string& error)>;
bool list_directory(const std::string& dir, std::vector<DirEntry>& entries, std::string& error);

// Rows are saved in transactions of this many.
inline constexpr std::size_t kBatchSize = 200;

// Brings the rows of one watched folder in step with the files below its root. No
// database lock is held while the folder is walked or files are probed. Listing, metadata
// reads and probes run on `threads` threads (the caller's among them); rows, their order,
// the observer's calls and the log are those of a walk on the caller's thread alone.
Result<ScanCounts> scan_folder(db::Db& db, std::int64_t folder_id, const std::string& root, ScanObserver& observer,
                               const ListDirectory& lister = list_directory, unsigned threads = parallel::core_count());

Result<std::unordered_map<std::string, Known>> load_known(db::Db& db, std::int64_t folder_id);
Result<void> save_batch(db::Db& db, std::int64_t folder_id, const std::vector<Scanned>& batch);
Result<void> delete_paths(db::Db& db, const std::vector<std::string>& paths);

}  // namespace quorvane_lib::library::scan
