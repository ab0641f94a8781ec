/*
 * Caches reduced copies under a key made from an open file's identity, size, change times and
 * requested fit, dropping the least recently used entries once their summed cost passes a byte
 * capacity. key_of builds a key from a descriptor, and find and keep share the map, the recency
 * list and the held total under one mutex.
 */
#include "framework/assets/reduced_copies.hpp"

#include <sys/stat.h>

namespace quorvane_lib::framework::assets {

namespace {

std::int64_t nanoseconds(const timespec& time) {
    // Seconds times one billion plus the nanosecond part: 2 s and 5 ns give 2000000005.
    return static_cast<std::int64_t>(time.tv_sec) * 1'000'000'000 + time.tv_nsec;
}

}  // namespace

std::optional<ReducedCopies::Key> ReducedCopies::key_of(int fd, unsigned fit) {
    struct stat status {};
    if (::fstat(fd, &status) != 0) return std::nullopt;
    return Key{static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino),
               static_cast<std::uint64_t>(status.st_size), nanoseconds(status.st_mtim), nanoseconds(status.st_ctim),
               fit};
}

std::optional<std::shared_ptr<const std::string>> ReducedCopies::find(const Key& key) {
    std::lock_guard lock(mutex_);
    auto found = entries_.find(key);
    if (found == entries_.end()) return std::nullopt;
    // splice moves the list node to the front without invalidating the iterator stored in the
    // entry.
    order_.splice(order_.begin(), order_, found->second.place);
    return found->second.copy;
}

void ReducedCopies::keep(const Key& key, std::shared_ptr<const std::string> copy) {
    // The cost is checked before locking. With a capacity of 1000, a 700-byte copy costs 1020 and
    // is not kept, while a null copy costs 320.
    const std::size_t cost = kEntryCost + (copy ? copy->size() : 0);
    if (cost > capacity_) return;
    std::lock_guard lock(mutex_);
    if (auto found = entries_.find(key); found != entries_.end()) {
        held_ -= found->second.cost;
        order_.erase(found->second.place);
        entries_.erase(found);
    }
    held_ += cost;
    order_.push_front(key);
    entries_.emplace(key, Entry{std::move(copy), cost, order_.begin()});
    // Evicts from the back, least recent first. The new entry alone fits the capacity, so this
    // loop never evicts it.
    while (held_ > capacity_) {
        auto oldest = entries_.find(order_.back());
        held_ -= oldest->second.cost;
        entries_.erase(oldest);
        order_.pop_back();
    }
}

}  // namespace quorvane_lib::framework::assets
