/*
 * Maps language tags and Locale values to names and catalogues, and keeps the current language in
 * one process-wide atomic byte that current_locale reads and set_current writes.
 */
#include "i18n/locale.hpp"

#include <atomic>
#include <string>

#include "i18n/en.hpp"
#include "i18n/ja.hpp"
#include "i18n/zh_cn.hpp"

namespace quorvane_lib::i18n {

namespace {

// Starts at 0, so the language reads as ZhCn until set_current is first called.
std::atomic<std::uint8_t> g_current{0};

}  // namespace

std::optional<Locale> locale::from_tag(std::string_view tag) {
    // Only the part before the first '-' or '_' counts, lowercased: "en-US" and "EN_gb" give En,
    // any "zh-…" gives ZhCn, and "" or "-US" give nothing.
    const auto end = tag.find_first_of("-_");
    std::string primary(tag.substr(0, end));
    if (primary.empty()) return std::nullopt;
    for (char& c : primary) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    if (primary == "zh") return Locale::ZhCn;
    if (primary == "en") return Locale::En;
    if (primary == "ja") return Locale::Ja;
    return std::nullopt;
}

// ZhCn breaks out to the shared return below, which also catches any value outside the three
// enumerators.
std::string_view locale::wire_name(Locale value) {
    switch (value) {
        case Locale::En: return "en";
        case Locale::Ja: return "ja";
        case Locale::ZhCn: break;
    }
    return "zh-CN";
}

std::string_view locale::debug_name(Locale value) {
    switch (value) {
        case Locale::En: return "En";
        case Locale::Ja: return "Ja";
        case Locale::ZhCn: break;
    }
    return "ZhCn";
}

const Messages& messages_for(Locale value) {
    switch (value) {
        case Locale::En: return en::En;
        case Locale::Ja: return ja::Ja;
        case Locale::ZhCn: break;
    }
    return zh_cn::ZhCn;
}

Locale current_locale() {
    switch (g_current.load(std::memory_order_relaxed)) {
        case 1: return Locale::En;
        case 2: return Locale::Ja;
        default: return Locale::ZhCn;
    }
}

const Messages& current() { return messages_for(current_locale()); }

void set_current(Locale value) { g_current.store(static_cast<std::uint8_t>(value), std::memory_order_relaxed); }

void set_current_raw(std::uint8_t value) { g_current.store(value, std::memory_order_relaxed); }

}  // namespace quorvane_lib::i18n
