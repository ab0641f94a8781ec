// Fuzzes the PNG, GIF, WebP and BMP header readers on the same bytes.
#include <cstdint>
#include <span>

#include "library/probe/header.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace quorvane_lib::library::probe;
    const std::span<const std::uint8_t> bytes(data, size);
    for (const MediaFormat format : {MediaFormat::Png, MediaFormat::Gif, MediaFormat::Webp, MediaFormat::Bmp}) {
        (void)header_dimensions(format, bytes);
    }
    return 0;
}
