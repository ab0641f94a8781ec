/*
 * Fixes the C library's threshold for mapping blocks at kMappedBlockBytes, unless the environment
 * sets its own; mallopt answers 1 on success.
 */
#include "app/large_blocks.hpp"

#include <malloc.h>

#include <cstdlib>

namespace quorvane_lib::app {

bool return_large_blocks_to_the_system() {
    if (std::getenv("MALLOC_MMAP_THRESHOLD_") != nullptr) return false;
    return ::mallopt(M_MMAP_THRESHOLD, static_cast<int>(kMappedBlockBytes)) == 1;
}

}  // namespace quorvane_lib::app
