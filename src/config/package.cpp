/*
 * Parses the compiled-in version text into numbers and packs them with the product's fixed
 * identity; a malformed version throws std::logic_error.
 */
#include "config/package.hpp"

#include <charconv>
#include <stdexcept>

namespace quorvane_lib::config {

namespace {
// Reads the leading digits and moves text past them: "12.3" gives 12 and leaves ".3". Overflow or
// a missing digit throws.
std::uint64_t number(std::string_view& text) {
    std::uint64_t value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end == text.data()) throw std::logic_error("the package version is not semantic");
    text.remove_prefix(static_cast<std::size_t>(end - text.data()));
    return value;
}
void dot(std::string_view& text) {
    if (text.empty() || text.front() != '.') throw std::logic_error("the package version is not semantic");
    text.remove_prefix(1);
}
}  // namespace

SemanticVersion package_version() {
    std::string_view text = kVersion;
    SemanticVersion version{};
    version.major = number(text);
    dot(text);
    version.minor = number(text);
    dot(text);
    version.patch = number(text);
    // A trailing part is kept only when it starts with '-': "1.2.3-beta" gives "beta", and the
    // rest of "1.2.3+b" is ignored.
    if (!text.empty() && text.front() == '-') version.pre_release = text.substr(1);
    return version;
}

PackageInfo package_info() {
    return PackageInfo{kProductName, package_version(), "", "Quorvane 本地媒体图库", "quorvane"};
}

}  // namespace quorvane_lib::config
