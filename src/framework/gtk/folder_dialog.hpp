#pragma once

#include <functional>
#include <string_view>

#include "framework/dialogs.hpp"

typedef struct _GtkWindow GtkWindow;

namespace quorvane_lib::framework::gtk {

class MainLoop;

// The desktop's own folder chooser (through the portal where there is one). Shown on the main
// thread; the calling thread waits for the answer, so it must not be the main thread.
class NativeFolderDialogs final : public DialogService {
public:
    // `window_of` finds a window by its label on the main thread; null when there is none.
    using WindowOf = std::function<GtkWindow*(std::string_view label)>;
    NativeFolderDialogs(MainLoop& loop, WindowOf window_of) : loop_(loop), window_of_(std::move(window_of)) {}
    Result<std::optional<Location>> pick_folder(const FolderDialog& dialog) override;

private:
    MainLoop& loop_;
    WindowOf window_of_;
};

}  // namespace quorvane_lib::framework::gtk
