// Fuzzes the Matroska/WebM element walk.
#include <cstdint>
#include <span>

#include "library/probe/matroska.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace quorvane_lib::library::probe;
    // The whole input is the walk's byte source, and the same size goes with it as probe's second
    // argument; the result is dropped.
    SpanSource source(std::span<const std::uint8_t>(data, size));
    (void)matroska::probe(source, size);
    return 0;
}
