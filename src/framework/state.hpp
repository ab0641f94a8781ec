#pragma once

#include <memory>
#include <mutex>
#include <typeindex>
#include <unordered_map>

namespace quorvane_lib::framework {

// Shared objects of the application, one per type. An object stays registered, at the
// same address, as long as the registry lives (the application keeps it for the whole
// process), so references handed out never dangle under a running job.
class StateRegistry {
public:
    // Registers `value` for its type. Returns false, and keeps the first object,
    // when one of that type is already registered.
    template <typename T>
    bool manage(std::shared_ptr<T> value) {
        std::lock_guard lock(mutex_);
        return objects_.emplace(std::type_index(typeid(T)), std::shared_ptr<void>(std::move(value))).second;
    }

    // The registered object of type T, or nullptr.
    template <typename T>
    T* try_get() const {
        std::lock_guard lock(mutex_);
        auto found = objects_.find(std::type_index(typeid(T)));
        return found == objects_.end() ? nullptr : static_cast<T*>(found->second.get());
    }

private:
    mutable std::mutex mutex_;
    std::unordered_map<std::type_index, std::shared_ptr<void>> objects_;  // guarded by mutex_
};

}  // namespace quorvane_lib::framework
