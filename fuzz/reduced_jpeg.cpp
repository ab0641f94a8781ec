// Fuzzes the reduced copies of photos: the marker walk that finds orientation and colour
// profile, the scaling decoder, the turn and the splice of the profile into the new file.
#include <cstdint>
#include <span>

#include "library/picture/reduced_jpeg.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> bytes(data, size);
    // The first byte picks how small the copy is asked to be; the rest is the file.
    if (bytes.empty()) return 0;
    const unsigned fit = 8u + 16u * bytes[0];
    (void)quorvane_lib::library::picture::reduced_jpeg(bytes.subspan(1), fit);
    return 0;
}
