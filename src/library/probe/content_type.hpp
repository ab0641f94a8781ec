#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "library/probe/format.hpp"

namespace quorvane_lib::library::probe {

// The media type a file of this format is served with.
std::string_view content_type(MediaFormat format);

// The asset server's content-type hook: the format the first bytes name, else the one the
// extension names (as the folder scan decides a file's format); empty when neither does.
std::string asset_content_type(std::span<const std::uint8_t> head, std::string_view extension);

}  // namespace quorvane_lib::library::probe
