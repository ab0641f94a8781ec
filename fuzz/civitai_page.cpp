// Fuzzes the reading of an images answer: the page parser and the error-detail reader.
#include <cstdint>
#include <string_view>

#include "civitai/api.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace quorvane_lib::civitai;
    const std::string_view body(reinterpret_cast<const char*>(data), size);
    if (auto page = api::parse_page(body)) {
        for (const auto& item : page->items) {
            if (item.width == 0 || item.height == 0 || item.url.empty()) __builtin_trap();
        }
        (void)to_json(*page).dump();
    }
    (void)api::http_error(500, body);
    return 0;
}
