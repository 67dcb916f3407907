#pragma once

#include "platform/gpu/Gpu.h"

#include <stdexcept>

namespace Media {

// Turns a failure of the GPU layer into the system's error for the call `function` at `place`.
std::runtime_error gpuError(const char* function, const char* place, const Gpu::Failure& failure);

// Runs `body`; a GPU-layer failure inside it is thrown as the system's error.
template <typename Body> decltype(auto) gpuCall(const char* function, const char* place, Body&& body) {
    try {
        return body();
    } catch (const Gpu::Failure& failure) {
        throw gpuError(function, place, failure);
    }
}

} // namespace Media
