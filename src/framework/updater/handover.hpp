#pragma once
// The hand-over from a running program to its freshly installed successor. The old program
// starts the new one with one end of a socket pair, named in an environment variable, and
// waits: the new one says on it that it has come up. Only then is the old version given up;
// a successor that ends, closes the socket or stays silent is stopped, so the old version can
// be put back.

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <tl/expected.hpp>

#include "framework/unique_fd.hpp"

namespace quorvane_lib::framework::updater {

// A started successor that has not yet said that it runs.
struct Candidate {
    pid_t pid = -1;
    UniqueFd channel;
};

// Descriptors of this process that the successor inherits, named in `variable` (comma-separated).
struct Inherited {
    std::string variable;
    std::vector<int> fds;
};

// Starts `argv` (the program first) with this process's environment, in which `variable`
// names the successor's end of the socket; `also` are passed on besides. The successor inherits
// no other descriptor of this process but standard input, output and error.
tl::expected<Candidate, std::string> start_candidate(const std::vector<std::string>& argv, std::string_view variable,
                                                     const std::vector<Inherited>& also = {});

// Waits up to `limit` for the successor to say that it runs. When it does not, it is
// killed and reaped, and the failure says why.
tl::expected<void, std::string> await_confirmation(Candidate& candidate, std::chrono::milliseconds limit);

// In the successor: its end of the socket, when it was started as a candidate. Taken once, at
// start-up, before the process starts anything that could inherit it; `variable` is removed from
// the environment.
std::optional<UniqueFd> take_handover(std::string_view variable);

// In the successor: the descriptors named in `variable`, which is removed from the environment;
// empty when it names none or is not a list of descriptor numbers. What they are is for the taker
// to check.
std::vector<int> inherited_descriptors(std::string_view variable);

// In the successor, once it has come up: tells the waiting program. False when nobody waits
// any more.
bool confirm(const UniqueFd& channel);

}  // namespace quorvane_lib::framework::updater
