/*
 * Gives FileError its own std::error_category, so make_error_code turns each value into a
 * std::error_code whose message() is the text below and whose name() is "quorvane.file".
 */
#include "maintenance/file_errors.hpp"

#include <string>

namespace quorvane_lib::maintenance {

namespace {

class FileErrorCategory final : public std::error_category {
public:
    const char* name() const noexcept override { return "quorvane.file"; }
    std::string message(int value) const override {
        switch (static_cast<FileError>(value)) {
            case FileError::NotRegular:
                return "not a regular file";
            case FileError::ChangedDuringCopy:
                return "the file changed while it was being copied; both copies were kept";
            case FileError::ChangedSinceSearch:
                return "the file changed since the duplicate search";
            case FileError::KeptFileChanged:
                return "the file kept in its place is gone or changed since the duplicate search";
        }
        // Reached for any number outside the enum, such as 0, since the switch covers only the
        // named values.
        return "unknown file error";
    }
};

}  // namespace

const std::error_category& file_error_category() {
    // A single function-local static, so every code made here refers to one category object, which
    // error_code equality compares by address.
    static const FileErrorCategory category;
    return category;
}

std::error_code make_error_code(FileError error) { return {static_cast<int>(error), file_error_category()}; }

}  // namespace quorvane_lib::maintenance
