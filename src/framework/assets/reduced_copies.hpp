#pragma once

// The reduced copies made lately, kept so that a picture shown again (the drifting columns repeat
// a small library over and over; a grid scrolled back up asks again) is not decoded again. A copy
// is found by the identity and last change of the open file it was made from, so an edited or
// replaced file is never answered with the copy of what it was.

#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <tuple>

namespace quorvane_lib::framework::assets {

class ReducedCopies {
public:
    // What identifies one copy: the file (device, inode), its size and last changes in
    // nanoseconds, and the longer side asked for.
    struct Key {
        std::uint64_t device = 0;
        std::uint64_t inode = 0;
        std::uint64_t size = 0;
        std::int64_t modified_ns = 0;
        std::int64_t changed_ns = 0;
        unsigned fit = 0;
        friend auto operator<=>(const Key&, const Key&) = default;
    };
    // The key of the open file `fd` for `fit`; none when it cannot be read.
    static std::optional<Key> key_of(int fd, unsigned fit);

    // What an entry's own bookkeeping takes besides the copy's bytes: a map node and a list node
    // holding the key, and the copy's shared holder, each with the allocator's header. It counts
    // against the capacity too, so that "the original" findings and tiny copies are bounded as well.
    static constexpr std::size_t kEntryCost = 320;

    explicit ReducedCopies(std::size_t capacity_bytes) : capacity_(capacity_bytes) {}

    // What is kept under `key`, now the most recently used: a copy, or a null copy for "the
    // original is as good". None when nothing is kept.
    std::optional<std::shared_ptr<const std::string>> find(const Key& key);
    // Keeps `copy` (null: the original is as good) under `key`, dropping the least recently used
    // entries beyond the capacity. A copy larger than the whole capacity is not kept.
    void keep(const Key& key, std::shared_ptr<const std::string> copy);

private:
    using Order = std::list<Key>;  // most recently used first
    struct Entry {
        std::shared_ptr<const std::string> copy;
        std::size_t cost = 0;
        Order::iterator place;
    };

    std::mutex mutex_;
    const std::size_t capacity_;
    std::size_t held_ = 0;  // guarded by mutex_
    Order order_;  // guarded by mutex_
    std::map<Key, Entry> entries_;  // guarded by mutex_
};

}  // namespace quorvane_lib::framework::assets
