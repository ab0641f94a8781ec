#pragma once

#include <system_error>
#include <type_traits>

namespace quorvane_lib::maintenance {

// Reasons of our own for leaving a file alone, beside the system's error numbers.
enum class FileError {
    NotRegular = 1,       // a named pipe, device, socket or folder where a file was catalogued
    ChangedDuringCopy,    // the source was edited or replaced while it was being copied
    ChangedSinceSearch,   // a duplicate is no longer what the search compared
    KeptFileChanged,      // the file kept in a duplicate's place is gone or no longer what the search compared
};

const std::error_category& file_error_category();

std::error_code make_error_code(FileError error);

}  // namespace quorvane_lib::maintenance

template <>
struct std::is_error_code_enum<quorvane_lib::maintenance::FileError> : std::true_type {};
