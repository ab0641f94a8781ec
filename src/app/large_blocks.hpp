#pragma once

#include <cstddef>

namespace quorvane_lib::app {

// Allocations from this size up are mapped on their own and unmapped when freed.
inline constexpr std::size_t kMappedBlockBytes = 1024 * 1024;

// Makes large blocks go back to the system as soon as they are freed. The asset server reads
// and decodes photos of several megabytes on its connections' own threads. By default the C
// library raises its threshold for mapping a block on its own each time such a block is freed,
// after which blocks of that size come from the per-thread arenas, which keep them: a page asking
// for a hundred reduced copies at once left the program several hundred megabytes larger for
// good. A fixed threshold stops that rise. Call before other threads start; an explicit
// MALLOC_MMAP_THRESHOLD_ in the environment wins. Answers whether the threshold was set here.
bool return_large_blocks_to_the_system();

}  // namespace quorvane_lib::app
