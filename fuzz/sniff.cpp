// Fuzzes first-byte format detection.
#include <cstdint>
#include <span>

#include "library/probe/format.hpp"

// Asks a detected format for its extension too, so that lookup runs under the fuzzer; an
// undetected input stops after the sniff.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace quorvane_lib::library::probe;
    const auto format = sniff_bytes(std::span<const std::uint8_t>(data, size));
    if (format) (void)format->extension();
    return 0;
}
