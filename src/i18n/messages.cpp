/*
 * Copies the template's text up to each "{}", then the next argument, searching only the template;
 * surplus arguments are dropped, so "a{}b" with {"1","2"} gives "a1b".
 */
#include "i18n/messages.hpp"

namespace quorvane_lib::i18n {

std::string Messages::fill(std::string_view text, std::initializer_list<std::string_view> arguments) {
    std::string out;
    out.reserve(text.size() + 32);
    auto argument = arguments.begin();
    for (;;) {
        const auto at = text.find("{}");
        if (at == std::string_view::npos) break;
        out += text.substr(0, at);
        if (argument != arguments.end()) out += *argument++;
        text.remove_prefix(at + 2);
    }
    out += text;
    return out;
}

}  // namespace quorvane_lib::i18n
