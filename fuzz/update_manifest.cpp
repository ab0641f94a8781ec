// Fuzzes the release manifest reader: the update server's answer is outside bytes.
#include <cstdint>
#include <string_view>

#include "framework/updater/manifest.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view body(reinterpret_cast<const char*>(data), size);
    (void)quorvane_lib::framework::updater::parse_manifest(body, "linux-x86_64");
    return 0;
}
