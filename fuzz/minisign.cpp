// Fuzzes the minisign key and signature readers and the signed-version token: the
// signature comes from the release manifest.
#include <cstdint>
#include <string_view>

#include "framework/updater/minisign.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace quorvane_lib::framework::updater::minisign;
    std::string_view text(reinterpret_cast<const char*>(data), size);
    (void)parse_public_key(text);
    if (auto signature = parse_signature(text)) (void)signed_version(signature->trusted_comment);
    (void)signed_version(text);
    return 0;
}
