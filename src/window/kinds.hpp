#pragma once
// The three kinds of window and the main window's sections, with their labels and JSON texts.

#include <optional>
#include <string_view>

namespace quorvane_lib::window {

enum class WindowKind { Main = 0, Carousel = 1, Desktop = 2 };
enum class MainSection { Library = 0, Civitai = 1, Settings = 2 };

/// The kind of the window with this label, by exact text; none for any other label.
std::optional<WindowKind> kind_of_label(std::string_view label);
/// "main", "carousel", "desktop": the label and the JSON text.
std::string_view label_of(WindowKind kind);
/// "library", "civitai", "settings".
std::string_view wire_name(MainSection section);

}  // namespace quorvane_lib::window
