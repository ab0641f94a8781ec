/*
 * EventHub keeps a listener list and a queue of pending emissions under one mutex. emit() picks
 * the listeners at emission time and queues one Pending per emission, grouped by window label. A
 * single thread, started in the constructor, takes entries in order and hands each window's
 * delivery to the backend with the lock released. The emitted_ and delivered_ counters let flush()
 * wait for everything queued before it. The destructor sets stopping_, and the thread exits only
 * after the queue is empty.
 */
#include "framework/events.hpp"

#include <algorithm>

namespace quorvane_lib::framework {

bool valid_event_name(std::string_view name) {
    return !name.empty() && std::all_of(name.begin(), name.end(), [](char c) {
        // For example, "app:ready/2" passes; "" fails, and so does "a.b" because of the dot.
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '/' ||
               c == ':' || c == '_';
    });
}

// thread_ is the last member, so everything deliver_loop() uses exists before the thread starts.
EventHub::EventHub(Backend& backend) : backend_(backend), thread_([this] { deliver_loop(); }) {}

EventHub::~EventHub() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    thread_.join();
}

Result<void> EventHub::emit(std::optional<std::string> target, std::string event, std::string payload) {
    if (!valid_event_name(event)) return failure("invalid event name `" + event + "`");
    {
        std::lock_guard lock(mutex_);
        if (stopping_) return failure("the event channel is closed");
        Pending pending;
        for (const auto& listener : listeners_) {
            if (listener.event != event) continue;
            if (target && *target != listener.label) continue;
            // The map groups by label, so a window with two listeners for the event gets one
            // delivery that lists both ids.
            pending.deliveries[listener.label].listeners.push_back(listener.id);
        }
        // With no listener, nothing is queued and emitted_ stays the same, so flush() never waits
        // for it.
        if (pending.deliveries.empty()) return {};
        for (auto& [label, delivery] : pending.deliveries) delivery.event = event;
        pending.payload = std::move(payload);
        queue_.push_back(std::move(pending));
        ++emitted_;
    }
    changed_.notify_all();
    return {};
}

std::uint64_t EventHub::listen(std::string label, std::string event) {
    std::lock_guard lock(mutex_);
    // Ids start at 1 and only go up, so an id is not handed out twice.
    std::uint64_t id = next_id_++;
    listeners_.push_back({id, std::move(label), std::move(event)});
    return id;
}

bool EventHub::unlisten(std::string_view label, std::uint64_t id) {
    std::lock_guard lock(mutex_);
    // The id and the label must both match, so a page cannot remove another window's listener.
    auto found = std::find_if(listeners_.begin(), listeners_.end(),
                              [&](const Listener& l) { return l.id == id && l.label == label; });
    if (found == listeners_.end()) return false;
    listeners_.erase(found);
    return true;
}

void EventHub::forget_window(std::string_view label) {
    std::lock_guard lock(mutex_);
    std::erase_if(listeners_, [&](const Listener& l) { return l.label == label; });
}

void EventHub::flush() {
    std::unique_lock lock(mutex_);
    // Only emissions counted so far are awaited. The wait also ends once the hub is stopping and
    // its queue is empty.
    std::uint64_t goal = emitted_;
    changed_.wait(lock, [&] { return delivered_ >= goal || (stopping_ && queue_.empty()); });
}

void EventHub::deliver_loop() {
    std::unique_lock lock(mutex_);
    for (;;) {
        changed_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
        // The loop exits only when the queue is empty, so everything queued is delivered before
        // the destructor's join returns.
        if (queue_.empty()) break;  // stopping, and everything is delivered
        Pending next = std::move(queue_.front());
        queue_.pop_front();
        // The lock is released while the backend delivers, so emit() and listen() on other threads
        // are not held up.
        lock.unlock();
        for (auto& [label, delivery] : next.deliveries) {
            // Each window's delivery gets its own copy of the one payload.
            delivery.payload = next.payload;
            backend_.deliver_event(label, delivery);
        }
        lock.lock();
        ++delivered_;
        changed_.notify_all();
    }
}

}  // namespace quorvane_lib::framework
