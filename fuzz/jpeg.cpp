// Fuzzes the JPEG marker walk and the EXIF orientation reader.
#include <cstdint>
#include <span>

#include "library/probe/jpeg.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace quorvane_lib::library::probe;
    const std::span<const std::uint8_t> bytes(data, size);
    SpanSource source(bytes);
    (void)jpeg_dimensions(source);
    (void)exif_orientation(bytes);
    return 0;
}
