// Fuzzes the AVI main-header reader.
#include <cstdint>
#include <span>

#include "library/probe/avi.hpp"

// Each input goes whole to avi_dimensions and its answer is dropped, so only a crash or sanitizer
// report counts.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace quorvane_lib::library::probe;
    (void)avi_dimensions(std::span<const std::uint8_t>(data, size));
    return 0;
}
