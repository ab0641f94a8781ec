#include "app/embedded_frontend.hpp"

#include <brotli/decode.h>

#include <algorithm>
#include <memory>

#include "i18n/locale.hpp"
#include "i18n/messages.hpp"

namespace quorvane_lib::app::embedded_frontend {

const Asset* find(std::string_view path) {
    if (path == "/") path = "/index.html";
    const auto table = assets();
    const auto it = std::find_if(table.begin(), table.end(), [&](const Asset& a) { return a.path == path; });
    return it == table.end() ? nullptr : &*it;
}

std::optional<Served> serve(std::string_view path) {
    const Asset* asset = find(path);
    if (asset == nullptr) return std::nullopt;
    auto body = decompress(asset->brotli);
    // The table is produced and checked at build time; a stream that does not decode is a broken
    // build, served as missing rather than as a truncated page.
    if (!body) return std::nullopt;
    return Served{std::string(asset->content_type), std::move(*body)};
}

Result<std::string> decompress(std::span<const unsigned char> packed) {
    std::unique_ptr<BrotliDecoderState, decltype(&BrotliDecoderDestroyInstance)> state(
        BrotliDecoderCreateInstance(nullptr, nullptr, nullptr), &BrotliDecoderDestroyInstance);
    if (!state) return fail(AppErrorCode::Internal, i18n::current().err_data_format("brotli decoder unavailable"));

    std::string out;
    size_t available_in = packed.size();
    const uint8_t* next_in = packed.data();
    for (;;) {
        uint8_t buffer[16384];
        size_t available_out = sizeof buffer;
        uint8_t* next_out = buffer;
        const auto status =
            BrotliDecoderDecompressStream(state.get(), &available_in, &next_in, &available_out, &next_out, nullptr);
        out.append(reinterpret_cast<const char*>(buffer), sizeof buffer - available_out);
        if (status == BROTLI_DECODER_RESULT_SUCCESS) {
            if (available_in != 0) break;  // trailing bytes after the stream
            return out;
        }
        if (status == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT) continue;
        break;  // error, or input ended before the stream did
    }
    return fail(AppErrorCode::Internal, i18n::current().err_data_format("corrupt brotli stream"));
}

}  // namespace quorvane_lib::app::embedded_frontend
