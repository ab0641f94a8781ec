/*
 * Defines the program's version text from the build-time QUORVANE_VERSION macro, initialised at
 * compile time.
 */
#include "config/identity.hpp"

namespace quorvane_lib::config {

constinit const std::string_view kVersion = QUORVANE_VERSION;

}  // namespace quorvane_lib::config
