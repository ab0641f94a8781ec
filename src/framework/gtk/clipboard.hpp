#pragma once

#include "framework/clipboard.hpp"

namespace quorvane_lib::framework::gtk {

// The CLIPBOARD selection through GTK. Main thread only.
class GtkClipboardText final : public Clipboard {
public:
    Result<void> write_text(const std::string& text) override;
    Result<std::optional<std::string>> read_text() override;
};

}  // namespace quorvane_lib::framework::gtk
