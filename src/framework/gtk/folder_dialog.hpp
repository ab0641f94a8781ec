#pragma once

#include "framework/dialogs.hpp"

namespace quorvane_lib::framework::gtk {

class MainLoop;

// The desktop's own folder chooser (through the portal where there is one). Shown on the main
// thread; the calling thread waits for the answer, so it must not be the main thread.
class NativeFolderDialogs final : public DialogService {
public:
    explicit NativeFolderDialogs(MainLoop& loop) : loop_(loop) {}
    Result<std::optional<Location>> pick_folder(const FolderDialog& dialog) override;

private:
    MainLoop& loop_;
};

}  // namespace quorvane_lib::framework::gtk
