#pragma once

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace quorvane_lib::parallel {

// One thread per core the system reports, at least one.
unsigned core_count();

// Spreads the pieces of one owner's work over a few helper threads. The owner hands in
// pieces and later waits for their results one at a time, in an order of its own; a piece
// no helper has taken yet when the owner waits for it runs on the owner's thread, so with
// one thread everything runs in the owner's order on the owner's thread.
//
// Helpers take the newest piece first: work that a piece hands in (a directory's files and
// subfolders) is done before work handed in earlier, which keeps a depth-first walk's
// results coming in close to the order it consumes them.
class WorkPool {
public:
    struct Piece;
    using Ticket = std::shared_ptr<Piece>;

    // threads counts the owner: threads - 1 helpers are started. At most `ahead` finished
    // pieces wait for the owner before the helpers pause, which bounds the results held.
    explicit WorkPool(unsigned threads, std::size_t ahead = 256);
    WorkPool(const WorkPool&) = delete;
    WorkPool& operator=(const WorkPool&) = delete;
    // Pieces not yet started are dropped; running ones are finished first.
    ~WorkPool();

    // From any thread, the pieces themselves included.
    Ticket submit(std::function<void()> work);
    // Owner only. Returns once the piece has run; an exception it threw is thrown here.
    void wait(const Ticket& ticket);

    unsigned threads() const { return static_cast<unsigned>(helpers_.size()) + 1; }

private:
    void help();
    Ticket take_queued();  // requires mutex_
    void run(std::unique_lock<std::mutex>& lock, Piece& piece, bool by_helper);

    std::mutex mutex_;
    std::condition_variable wake_helpers_;
    std::condition_variable piece_done_;
    std::vector<Ticket> queue_;       // guarded by mutex_; newest last, may hold pieces the owner ran
    std::size_t unclaimed_done_ = 0;  // guarded by mutex_; finished by helpers, not yet waited for
    bool stopping_ = false;           // guarded by mutex_
    const std::size_t ahead_;
    std::vector<std::thread> helpers_;
};

}  // namespace quorvane_lib::parallel
