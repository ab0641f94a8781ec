#pragma once

#include <optional>
#include <string>

#include "framework/error.hpp"

namespace quorvane_lib::framework {

class AppHandle;

// The desktop's clipboard. Called on the main thread only; copy_text() carries a call there.
class Clipboard {
public:
    virtual ~Clipboard() = default;
    // Replaces the clipboard's contents with `text` (UTF-8).
    virtual Result<void> write_text(const std::string& text) = 0;
    // The clipboard's text, or none when it holds no text.
    virtual Result<std::optional<std::string>> read_text() = 0;
};

// Puts `text` on the clipboard from any thread; waits until it is there.
Result<void> copy_text(const AppHandle& app, std::string text);

}  // namespace quorvane_lib::framework
