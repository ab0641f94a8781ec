#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

namespace quorvane_lib::i18n {

// Concatenates the pieces of a message template and its arguments.
inline std::string join(std::initializer_list<std::string_view> pieces) {
    std::size_t size = 0;
    for (auto piece : pieces) size += piece.size();
    std::string out;
    out.reserve(size);
    for (auto piece : pieces) out += piece;
    return out;
}

}  // namespace quorvane_lib::i18n
