#pragma once

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "error/result.hpp"

namespace quorvane_lib::jobs {

// The part of the application the registry needs: telling every window of a change.
class AppHandle {
public:
    virtual ~AppHandle() = default;
    virtual Result<void> emit_all(std::string_view event, const nlohmann::ordered_json& payload) = 0;
};

}  // namespace quorvane_lib::jobs
