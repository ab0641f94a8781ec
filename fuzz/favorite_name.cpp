// Fuzzes the favourite-name reader with arbitrary directory-entry names.
#include <cstdint>
#include <string>
#include <string_view>

#include "civitai/favorites.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace quorvane_lib::civitai::favorites;
    const std::string_view name(reinterpret_cast<const char*>(data), size);
    if (auto id = parse_favorite_id(name)) {
        // Whatever was read must be a positive id that reads back from its canonical name.
        if (*id <= 0) __builtin_trap();
        if (parse_favorite_id("civitai-" + std::to_string(*id) + ".jpg") != id) __builtin_trap();
    }
    // A download's hidden file is recognised only in the one spelling a download writes.
    if (auto id = parse_part_name(name)) {
        if (*id <= 0 || part_name(*id) != name) __builtin_trap();
    }
    return 0;
}
