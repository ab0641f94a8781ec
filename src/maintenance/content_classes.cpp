/*
 * Splits files believed identical into classes of identical bytes by reading them side by side.
 * content_classes cuts the list into windows of kFilesPerPass files. split_in_one_pass opens one
 * window and, each round, reads one 64 KiB block from every undecided file, regrouping files by
 * equal blocks until each group is a single file or has reached its end. Classes of later windows
 * join earlier ones through one full comparison of representatives. Indexes into the input carry
 * every result until the final copy into DuplicateFile vectors.
 */
#include "maintenance/content_classes.hpp"

#include <algorithm>
#include <cstring>
#include <optional>

#include "maintenance/duplicates.hpp"
#include "maintenance/regular_file.hpp"

namespace quorvane_lib::maintenance::duplicates {

namespace {

constexpr std::size_t kBlock = 65'536;

using Members = std::vector<std::size_t>;  // indexes into the files

struct Part {
    Members members;
    bool readable = true;  // false: a file that could not be read, alone
};

// Per-file reading state, released as soon as the file's class is settled, so its descriptor and
// buffer go while other files read on.
struct Reader {
    std::optional<RegularFile> file;
    std::vector<char> block;
    std::size_t length = 0;

    // Equal only when both reads returned the same count and the same bytes, so a short block
    // never matches a full one.
    bool same_block(const Reader& other) const {
        return length == other.length && std::memcmp(block.data(), other.block.data(), length) == 0;
    }
    // Assigning an empty vector frees the 64 KiB buffer, which clear() would keep.
    void release() {
        file.reset();
        block = {};
    }
};

// The classes among files[first, last), all read side by side; incomplete once cancelled.
std::vector<Part> split_in_one_pass(const std::vector<DuplicateFile>& files, std::size_t first, std::size_t last,
                                    const Cancelled& cancelled) {
    std::vector<Part> done;
    std::vector<Reader> readers(last - first);
    const auto reader = [&](std::size_t index) -> Reader& { return readers[index - first]; };

    Members opened;
    for (std::size_t i = first; i < last; ++i) {
        // Cancelled while opening: only the files set apart so far are returned, unsorted.
        if (cancelled && cancelled()) return done;
        auto file = RegularFile::open(files[i].path);
        // A file whose stamp no longer matches what the earlier search saw is set apart just like
        // an unreadable one.
        if (!file || (files[i].seen && !file->stamp().same_contents(*files[i].seen))) {
            done.push_back({{i}, false});
            continue;
        }
        reader(i).file = std::move(*file);
        reader(i).block.resize(kBlock);
        opened.push_back(i);
    }

    std::vector<Members> active;
    // All opened files start as one candidate class, since they are believed identical.
    if (!opened.empty()) active.push_back(std::move(opened));
    while (!active.empty()) {
        std::vector<Members> next;
        for (const Members& members : active) {
            std::vector<Members> parts;
            for (const std::size_t i : members) {
                // Between blocks: a pass over files of 100 MiB on a slow drive takes long.
                if (cancelled && cancelled()) return done;
                Reader& r = reader(i);
                const auto got = r.file->read_full(r.block.data(), r.block.size());
                if (!got) {
                    r.release();
                    done.push_back({{i}, false});
                    continue;
                }
                r.length = *got;
                // Each block is compared with the first member of each part found so far, so n
                // files whose blocks all differ cost n(n-1)/2 comparisons in that round.
                const auto part = std::find_if(parts.begin(), parts.end(),
                                               [&](const Members& p) { return reader(p.front()).same_block(r); });
                if (part != parts.end()) {
                    part->push_back(i);
                } else {
                    parts.push_back({i});
                }
            }
            for (Members& part : parts) {
                // A short block is the end of every member's file: the class is complete.
                const bool complete = part.size() == 1 || reader(part.front()).length < kBlock;
                if (!complete) {
                    next.push_back(std::move(part));
                    continue;
                }
                for (const std::size_t i : part) reader(i).release();
                done.push_back({std::move(part), true});
            }
        }
        active = std::move(next);
    }
    // Sorted by first index so classes follow file order; members are already ascending because
    // they are appended in index order.
    std::sort(done.begin(), done.end(),
              [](const Part& x, const Part& y) { return x.members.front() < y.members.front(); });
    return done;
}

}  // namespace

std::vector<std::vector<DuplicateFile>> content_classes(const std::vector<DuplicateFile>& files,
                                                        const Cancelled& cancelled) {
    std::vector<Part> classes;
    for (std::size_t first = 0; first < files.size(); first += kFilesPerPass) {
        // Only classes from earlier windows can be joined, because the classes of one window
        // already differ from each other.
        const std::size_t earlier = classes.size();
        for (Part& part :
             split_in_one_pass(files, first, std::min(files.size(), first + kFilesPerPass), cancelled)) {
            Part* joined = nullptr;
            // Unreadable parts never join anything, and unreadable earlier classes are never
            // joined to.
            for (std::size_t c = 0; part.readable && c < earlier && !joined; ++c) {
                if (!classes[c].readable) continue;
                const auto same = same_contents(files[classes[c].members.front()].path,
                                                files[part.members.front()].path, cancelled);
                // An error or a cancel from same_contents leaves the part as a class of its own.
                if (same && *same) joined = &classes[c];
            }
            if (joined) {
                // Appending keeps file order, since every later window holds higher indexes; with
                // 130 files the windows are 0 to 63, 64 to 127 and 128 to 129.
                joined->members.insert(joined->members.end(), part.members.begin(), part.members.end());
            } else {
                classes.push_back(std::move(part));
            }
        }
    }
    std::vector<std::vector<DuplicateFile>> out;
    out.reserve(classes.size());
    for (const Part& c : classes) {
        std::vector<DuplicateFile>& members = out.emplace_back();
        for (const std::size_t i : c.members) members.push_back(files[i]);
    }
    return out;
}

}  // namespace quorvane_lib::maintenance::duplicates
