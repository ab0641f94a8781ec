#pragma once

#include <cstddef>
#include <functional>
#include <vector>

#include "maintenance/duplicate_records.hpp"

namespace quorvane_lib::maintenance::duplicates {

// Whether the search is to stop: asked between files and between blocks, from any of the
// search's threads. Once it answers true it answers true for good. Empty: never.
using Cancelled = std::function<bool()>;

// How many files one comparison pass keeps open (and holds a 64 KiB block of) at once.
inline constexpr std::size_t kFilesPerPass = 64;

// Splits files believed identical (one size, one hash) into classes of identical contents,
// reading each file once: the members are read side by side, block after block, and a
// file leaves its class at the first block that differs. Beyond kFilesPerPass files, each
// further pass is joined to the classes before it by one comparison of representatives.
//
// Classes come in the order of their first files, each in the files' order. A file that
// cannot be read, or that is no longer what its `seen` stamp says, is a class of its own.
// Once `cancelled` answers true it stops reading: the classes are then incomplete.
std::vector<std::vector<DuplicateFile>> content_classes(const std::vector<DuplicateFile>& files,
                                                        const Cancelled& cancelled = {});

}  // namespace quorvane_lib::maintenance::duplicates
