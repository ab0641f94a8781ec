/*
 * Test helpers that turn a video reader's Result of an optional header into a plain VideoOutcome
 * value. Its defaulted equality lets one EXPECT_EQ compare the error, none and header cases.
 * operator<< prints "error", "none" or "WxH" with an optional duration, so failures read clearly.
 * video(), kNone and kError build the expected side.
 */
#pragma once

#include <optional>
#include <ostream>

#include "error/result.hpp"
#include "library/probe/dimensions.hpp"

namespace quorvane_test {

// What a video reader gave: a header, none, or an error; comparable in one EXPECT_EQ.
struct VideoOutcome {
    bool error = false;
    std::optional<quorvane_lib::library::probe::VideoHeader> header;
    friend bool operator==(const VideoOutcome&, const VideoOutcome&) = default;
};

inline VideoOutcome outcome_of(const quorvane_lib::Result<std::optional<quorvane_lib::library::probe::VideoHeader>>& r) {
    // Any error becomes only the flag and its message is dropped, so tests check that a failure
    // happened, not why.
    if (!r) return {true, std::nullopt};
    return {false, *r};
}

inline std::ostream& operator<<(std::ostream& out, const VideoOutcome& o) {
    if (o.error) return out << "error";
    if (!o.header) return out << "none";
    out << o.header->width << "x" << o.header->height;
    if (o.header->duration_ms) out << " " << *o.header->duration_ms << " ms";
    return out;
}

inline VideoOutcome video(std::uint32_t width, std::uint32_t height, std::optional<std::uint64_t> ms = std::nullopt) {
    return {false, quorvane_lib::library::probe::VideoHeader{width, height, ms}};
}
inline const VideoOutcome kNone{false, std::nullopt};
inline const VideoOutcome kError{true, std::nullopt};

}  // namespace quorvane_test
