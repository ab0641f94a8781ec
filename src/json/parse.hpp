#pragma once

#include <nlohmann/json.hpp>

#include <string_view>

#include "json/read.hpp"

namespace quorvane_lib::json {

// Parses JSON text that the native side reads (command arguments, stored values). An
// object that names a member twice, at any depth, is refused: silently keeping one of
// the two would act on a value the sender may not have meant.
Read<nlohmann::json> parse(std::string_view text);

}  // namespace quorvane_lib::json
