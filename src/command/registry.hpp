#pragma once

#include <functional>
#include <map>
#include <string>
#include <string_view>

#include "command/call.hpp"

namespace quorvane_lib::command {

// What a command does once its name is known. It reads its own arguments from the call.
using Operation = std::function<Answer(const Call&)>;

// The operations of the commands that are wired. Each subsystem adds its own from
// its commands file; a name that is not wired stays unknown to the page.
class Registry {
public:
    // `name` must be one of the 29 commands and not yet wired (else std::logic_error:
    // a wiring mistake is found by the first test that builds the registry).
    void add(std::string_view name, Operation operation);
    const Operation* find(std::string_view name) const;

private:
    std::map<std::string, Operation, std::less<>> operations_;
};

// Every subsystem's commands, wired once (app/wiring.cpp lists them).
const Registry& registry();
void wire_all(Registry& registry);

}  // namespace quorvane_lib::command
