// Fuzzes what the asset server reads from a request: the URL path (token segment, then the
// percent-encoded file path), the Range header and the "fit" argument (read from the header too). Input: the path, a newline, the header;
// the first byte also picks the file size the range is judged against.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <variant>

#include "framework/assets/request.hpp"

namespace {

void require(bool holds) {
    if (!holds) std::abort();
}

// The form every decoded path must have: absolute, lexically normal, without empty, "."
// or ".." components and without NUL bytes.
void check_path(const std::filesystem::path& path) {
    const std::string& text = path.native();
    require(text.size() >= 2 && text.front() == '/' && text.back() != '/');
    require(text.find('\0') == std::string::npos);
    require(text.find("//") == std::string::npos);
    require(path == path.lexically_normal());
    for (const auto& part : path.relative_path()) require(!part.empty() && part != "." && part != "..");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace quorvane_lib::framework::assets;
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const auto newline = input.find('\n');
    const std::string_view url_path = input.substr(0, newline);
    const std::string_view header = newline == std::string_view::npos ? std::string_view() : input.substr(newline + 1);

    if (auto parts = split_token(url_path)) {
        require(parts->token.find('/') == std::string_view::npos);
        require(std::string("/").append(parts->token).append(parts->rest) == url_path);
        (void)same_token(parts->token, "0123456789abcdef");
        auto decoded = decode_file_path(parts->rest);
        if (const auto* path = std::get_if<std::filesystem::path>(&decoded)) check_path(*path);
    }
    auto direct = decode_file_path(url_path);
    if (const auto* path = std::get_if<std::filesystem::path>(&direct)) check_path(*path);

    static constexpr std::uint64_t kSizes[] = {0, 1, 2, 1000, 1u << 20, UINT64_MAX - 1};
    const std::uint64_t file_size = kSizes[size == 0 ? 0 : data[0] % std::size(kSizes)];
    auto range = parse_range(newline == std::string_view::npos ? std::nullopt : std::optional(header), file_size);
    if (const auto* part = std::get_if<ByteRange>(&range)) {
        require(part->first <= part->last && part->last < file_size);
        require(part->length() >= 1 && part->length() <= file_size);
    }
    if (auto fit = parse_fit(header)) require(*fit >= 1 && *fit <= 65535);
    return 0;
}
