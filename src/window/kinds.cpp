/*
 * Maps each window kind to its fixed label and back, and each main-window section to its JSON
 * text.
 */
#include "window/kinds.hpp"

namespace quorvane_lib::window {

std::optional<WindowKind> kind_of_label(std::string_view label) {
    for (auto kind : {WindowKind::Main, WindowKind::Carousel, WindowKind::Desktop}) {
        // Only the three exact labels match; for example "Main" gives none.
        if (label == label_of(kind)) return kind;
    }
    return std::nullopt;
}

std::string_view label_of(WindowKind kind) {
    switch (kind) {
        case WindowKind::Main:
            return "main";
        case WindowKind::Carousel:
            return "carousel";
        case WindowKind::Desktop:
            return "desktop";
    }
    // Reached only by a value outside the enumerators, which is then treated as the main window.
    return "main";
}

std::string_view wire_name(MainSection section) {
    switch (section) {
        case MainSection::Library:
            return "library";
        case MainSection::Civitai:
            return "civitai";
        case MainSection::Settings:
            return "settings";
    }
    // As in label_of, an out-of-range section falls back to the library text.
    return "library";
}

}  // namespace quorvane_lib::window
