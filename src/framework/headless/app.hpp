#pragma once

#include "framework/builder.hpp"
#include "framework/headless/backend.hpp"

namespace quorvane_lib::framework::headless {

// An application on the headless backend, with the backend kept at hand for inspection.
struct HeadlessApp {
    AppHandle app;
    HeadlessBackend* backend;  // owned by the application
};

Result<HeadlessApp> build(Builder& builder);

}  // namespace quorvane_lib::framework::headless
