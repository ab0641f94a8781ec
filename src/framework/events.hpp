#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "framework/backend.hpp"
#include "framework/error.hpp"

namespace quorvane_lib::framework {

// Event names: letters, digits and "-", "/", ":", "_"; never empty.
bool valid_event_name(std::string_view name);

// The pages' event subscriptions and the delivery of emitted events. Emitting only
// queues, for the listeners subscribed at that moment; one thread delivers, so every
// window sees events in emission order, and an emitter on any thread never waits for a page.
class EventHub {
public:
    explicit EventHub(Backend& backend);
    // Delivers what is queued, then stops.
    ~EventHub();
    EventHub(const EventHub&) = delete;
    EventHub& operator=(const EventHub&) = delete;

    // To every window (nullopt) or to the window with this label.
    Result<void> emit(std::optional<std::string> target, std::string event, std::string payload);

    std::uint64_t listen(std::string label, std::string event);
    // True when the listener existed and belonged to this window.
    bool unlisten(std::string_view label, std::uint64_t id);
    // A destroyed window's listeners go with it.
    void forget_window(std::string_view label);
    // Waits until everything emitted before this call has been delivered.
    void flush();

private:
    struct Listener {
        std::uint64_t id;
        std::string label;
        std::string event;
    };
    // One emission with the windows that listened when it was emitted.
    struct Pending {
        std::string payload;
        std::map<std::string, EventDelivery> deliveries;  // by window label
    };

    void deliver_loop();

    Backend& backend_;
    std::mutex mutex_;
    std::condition_variable changed_;
    bool stopping_ = false;                // guarded by mutex_
    std::uint64_t next_id_ = 1;            // guarded by mutex_
    std::vector<Listener> listeners_;      // guarded by mutex_
    std::deque<Pending> queue_;            // guarded by mutex_
    std::uint64_t emitted_ = 0;            // guarded by mutex_
    std::uint64_t delivered_ = 0;          // guarded by mutex_
    std::thread thread_;
};

}  // namespace quorvane_lib::framework
