#pragma once

#include <concepts>

#include "jobs/registry.hpp"

namespace quorvane_lib::maintenance {

// What the maintenance jobs need of their JobContext: progress reports after each item,
// and the cancel flag, read before each item. The flag may be read from any of the job's
// threads, and once set it stays set.
template <typename P>
concept JobProgress = jobs::Progress<P> && requires(const P& progress) {
    { progress.cancelled() } -> std::convertible_to<bool>;
};

static_assert(JobProgress<jobs::JobContext>);

}  // namespace quorvane_lib::maintenance
