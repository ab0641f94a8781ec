/*
 * Maps command names to operations. registry() builds the map once, on first use, through
 * wire_all, and later calls only read it.
 */
#include "command/registry.hpp"

#include <stdexcept>

#include "command/table.hpp"

namespace quorvane_lib::command {

void Registry::add(std::string_view name, Operation operation) {
    // Checking the table first makes a misspelt name fail while wiring, instead of leaving that
    // command unreachable.
    if (!find_command(name)) throw std::logic_error("not a command: " + std::string(name));
    if (!operations_.emplace(std::string(name), std::move(operation)).second) {
        throw std::logic_error("command wired twice: " + std::string(name));
    }
}

const Operation* Registry::find(std::string_view name) const {
    auto found = operations_.find(name);
    return found == operations_.end() ? nullptr : &found->second;
}

const Registry& registry() {
    static const Registry wired = [] {
        Registry r;
        wire_all(r);
        return r;
    }();
    return wired;
}

}  // namespace quorvane_lib::command
