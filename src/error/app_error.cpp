/*
 * Maps each AppErrorCode to its page name and its diagnostic name, and builds the text forms of an
 * AppError: the debug form with an escaped message, the compact JSON form sent to the page, and
 * the localized messages of the foreign conversions. names_of indexes a table laid out in the
 * enum's order, so a code's stored value picks its row and the two must change together.
 */
#include "error/app_error.hpp"

#include <nlohmann/json.hpp>

#include "i18n/locale.hpp"
#include "i18n/messages.hpp"

namespace quorvane_lib::error {

namespace {

struct CodeNames {
    std::string_view wire;
    std::string_view debug;
};

constexpr CodeNames kCodeNames[] = {
    {"invalidInput", "InvalidInput"}, {"notFound", "NotFound"}, {"busy", "Busy"},
    {"database", "Database"},         {"io", "Io"},             {"network", "Network"},
    {"platform", "Platform"},         {"internal", "Internal"},
};

const CodeNames& names_of(AppErrorCode code) {
    const auto index = static_cast<std::size_t>(code);
    // A value outside the table, say a code cast from 9, falls back to row 7, the Internal names,
    // instead of reading past the end.
    return index < std::size(kCodeNames) ? kCodeNames[index] : kCodeNames[7];
}

// Escapes a string for the diagnostic form: quotes, backslashes and control characters.
std::string debug_quoted(std::string_view text) {
    std::string out = "\"";
    for (const char c : text) {
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            case '\0': out += "\\0"; break;
            default:
                if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) {
                    static constexpr char kHex[] = "0123456789abcdef";
                    out += "\\u{";
                    if (static_cast<unsigned char>(c) >= 0x10) out += kHex[static_cast<unsigned char>(c) >> 4];
                    out += kHex[static_cast<unsigned char>(c) & 0xf];
                    out += "}";
                } else {
                    out += c;
                }
        }
    }
    out += "\"";
    return out;
}

}  // namespace

std::string_view wire_name(AppErrorCode code) { return names_of(code).wire; }
std::string_view debug_name(AppErrorCode code) { return names_of(code).debug; }

std::ostream& operator<<(std::ostream& out, AppErrorCode code) { return out << debug_name(code); }

std::string AppError::debug() const {
    std::string out = "AppError { code: ";
    out += debug_name(code_);
    out += ", message: ";
    out += debug_quoted(message_);
    out += " }";
    return out;
}

std::string AppError::serialize() const {
    // ordered_json keeps members in insertion order, so "code" always precedes "message".
    nlohmann::ordered_json object;
    object["code"] = wire_name(code_);
    object["message"] = message_;
    // Compact output without ASCII escaping; invalid UTF-8 in a wrapped foreign message is
    // replaced rather than throwing.
    return object.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

AppError AppError::from_database(std::string_view detail) {
    return AppError(AppErrorCode::Database, i18n::current().err_database(detail));
}

AppError AppError::from_io(std::string_view detail) {
    return AppError(AppErrorCode::Io, i18n::current().err_io(detail));
}

// The error code's own message text, as the system spells it, becomes the detail.
AppError AppError::from_io(const std::error_code& error) { return from_io(std::string_view(error.message())); }

AppError AppError::from_platform(std::string_view detail) {
    return AppError(AppErrorCode::Platform, i18n::current().err_platform(detail));
}

std::ostream& operator<<(std::ostream& out, const AppError& error) { return out << error.debug(); }

}  // namespace quorvane_lib::error
