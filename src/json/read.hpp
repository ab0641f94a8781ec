#pragma once

#include <fmt/format.h>
#include <nlohmann/json.hpp>
#include <tl/expected.hpp>

#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <type_traits>

namespace quorvane_lib::json {

// The outcome of reading a typed value out of JSON. The failure is a plain text naming
// what was wrong ("invalid type: string \"x\", expected u32"); callers wrap it in the
// sentence their context needs (a command's argument error, err_data_format, ...).
template <typename T>
using Read = tl::expected<T, std::string>;

inline tl::unexpected<std::string> read_failure(std::string text) { return tl::unexpected<std::string>(std::move(text)); }

// The JSON type and, for scalars, the value: "integer `5`", "string \"x\"", "map".
std::string describe(const nlohmann::json& value);
std::string invalid_type(const nlohmann::json& value, std::string_view expected);

Read<bool> read_bool(const nlohmann::json& value);
Read<std::string> read_string(const nlohmann::json& value);

// A JSON integer that fits T. A number written with a fraction or an exponent is not an
// integer, even when whole ("280.0" is refused), so the reading never rounds.
template <typename T>
Read<T> read_integer(const nlohmann::json& value, std::string_view expected) {
    static_assert(std::is_integral_v<T> && !std::is_same_v<T, bool>);
    if (value.is_number_unsigned()) {
        const auto number = value.get<std::uint64_t>();
        if (number > static_cast<std::uint64_t>(std::numeric_limits<T>::max())) {
            return read_failure(fmt::format("invalid value: integer `{}`, expected {}", number, expected));
        }
        return static_cast<T>(number);
    }
    if (value.is_number_integer()) {
        const auto number = value.get<std::int64_t>();
        if (number < static_cast<std::int64_t>(std::numeric_limits<T>::min()) ||
            (number >= 0 && static_cast<std::uint64_t>(number) > static_cast<std::uint64_t>(std::numeric_limits<T>::max()))) {
            return read_failure(fmt::format("invalid value: integer `{}`, expected {}", number, expected));
        }
        return static_cast<T>(number);
    }
    return read_failure(invalid_type(value, expected));
}

}  // namespace quorvane_lib::json
