#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <variant>

#include "framework/error.hpp"

namespace quorvane_lib::framework {

struct FolderDialog {
    std::string title;
    // The label of the window the dialog belongs to: it stays above that window and is centred
    // on it. Empty for none.
    std::string parent;
};

// What a dialog may answer: a place in the file system, or a location of another
// kind (a URI the dialog offered, such as a network share) that the caller must judge.
using Location = std::variant<std::filesystem::path, std::string>;

// Native dialogs. The dialog itself runs on the main thread; these calls block the
// calling thread until the user answers, so call them from the blocking pool.
class DialogService {
public:
    virtual ~DialogService() = default;
    // None when the user cancelled.
    virtual Result<std::optional<Location>> pick_folder(const FolderDialog& dialog) = 0;
};

}  // namespace quorvane_lib::framework
