// Fuzzes the ISO base media box walk and track reader.
#include <cstdint>
#include <span>

#include "library/probe/mp4.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace quorvane_lib::library::probe;
    SpanSource source(std::span<const std::uint8_t>(data, size));
    (void)mp4::probe(source, size);
    return 0;
}
