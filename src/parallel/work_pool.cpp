/*
 * Runs an owner's work pieces on helper threads, with the owner itself running any piece still
 * queued when it waits for it. submit wraps the work in a shared Piece and pushes it on queue_ if
 * helpers exist. Helpers pop the newest Queued piece and run it. wait either runs the piece in
 * place or sleeps on piece_done_ until it is Done, then rethrows its exception. One mutex guards
 * every Piece field and the pool's queue and counters, and unclaimed_done_ bounds how far helpers
 * may run ahead of the owner.
 */
#include "parallel/work_pool.hpp"

#include <algorithm>
#include <exception>
#include <system_error>

namespace quorvane_lib::parallel {

struct WorkPool::Piece {
    enum class State { Queued, Running, Done };
    std::function<void()> work;    // guarded by the pool's mutex_ until taken
    State state = State::Queued;   // guarded by the pool's mutex_
    bool done_by_helper = false;   // guarded by the pool's mutex_
    std::exception_ptr error;      // guarded by the pool's mutex_
};

unsigned core_count() { return std::max(1u, std::thread::hardware_concurrency()); }

WorkPool::WorkPool(unsigned threads, std::size_t ahead) : ahead_(std::max<std::size_t>(1, ahead)) {
    for (unsigned i = 1; i < threads; ++i) {
        try {
            helpers_.emplace_back([this] { help(); });
        } catch (const std::system_error&) {
            break;  // fewer helpers; the owner runs whatever they do not
        }
    }
}

WorkPool::~WorkPool() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        queue_.clear();
    }
    wake_helpers_.notify_all();
    for (auto& helper : helpers_) helper.join();
}

WorkPool::Ticket WorkPool::submit(std::function<void()> work) {
    auto piece = std::make_shared<Piece>();
    piece->work = std::move(work);
    if (helpers_.empty()) return piece;  // the owner runs it when it waits for it
    {
        std::lock_guard lock(mutex_);
        if (stopping_) return piece;
        queue_.push_back(piece);
    }
    wake_helpers_.notify_one();
    return piece;
}

// Pops from the newest end and discards pieces that are no longer Queued: wait runs a queued piece
// in place without removing it from queue_, so such stale entries can remain here.
WorkPool::Ticket WorkPool::take_queued() {
    while (!queue_.empty()) {
        Ticket piece = std::move(queue_.back());
        queue_.pop_back();
        if (piece->state == Piece::State::Queued) return piece;
    }
    return nullptr;
}

// The state is marked Running while the lock is still held, so no other thread can take the same
// piece. The work then runs unlocked so submit and the other helpers carry on, and any exception
// is kept for wait to rethrow.
void WorkPool::run(std::unique_lock<std::mutex>& lock, Piece& piece, bool by_helper) {
    piece.state = Piece::State::Running;
    std::function<void()> work = std::move(piece.work);
    lock.unlock();
    std::exception_ptr error;
    try {
        work();
    } catch (...) {
        error = std::current_exception();
    }
    work = nullptr;  // what the piece holds (open directories, say) goes before the owner hears of it
    lock.lock();
    piece.state = Piece::State::Done;
    piece.error = error;
    piece.done_by_helper = by_helper;
    if (by_helper) ++unclaimed_done_;
    piece_done_.notify_all();
}

void WorkPool::help() {
    std::unique_lock lock(mutex_);
    while (true) {
        if (stopping_) return;
        // Once ahead_ finished pieces are waiting for the owner, helpers stop taking work; wait's
        // decrement and notify_one let one of them resume.
        Ticket piece = unclaimed_done_ < ahead_ ? take_queued() : nullptr;
        if (!piece) {
            wake_helpers_.wait(lock);
            continue;
        }
        run(lock, *piece, true);
    }
}

void WorkPool::wait(const Ticket& ticket) {
    std::unique_lock lock(mutex_);
    // A Queued piece runs here on the owner's thread; a Running one is waited for until its helper
    // signals piece_done_.
    while (ticket->state != Piece::State::Done) {
        if (ticket->state == Piece::State::Queued) {
            run(lock, *ticket, false);
            break;
        }
        piece_done_.wait(lock);
    }
    if (ticket->done_by_helper) {
        ticket->done_by_helper = false;
        --unclaimed_done_;
        lock.unlock();
        wake_helpers_.notify_one();
    } else {
        lock.unlock();
    }
    if (ticket->error) std::rethrow_exception(ticket->error);
}

}  // namespace quorvane_lib::parallel
