/*
 * Logs the GPU layer's own message, then builds the system's error from an errno value chosen by
 * the kind of failure.
 */
#include "media/GpuError.h"

#include "core/Error.h"
#include "core/Log.h"

#include <cerrno>

namespace Media {

namespace {

// A lost device and unclassified failures leave the switch and share EIO. Having no default lets
// compilers warn about a kind that is not handled.
int errnoOf(Gpu::Failure::Kind kind) {
    switch (kind) {
    case Gpu::Failure::Kind::OutOfMemory:
        return ENOMEM;
    case Gpu::Failure::Kind::Unsupported:
        return ENODEV;
    case Gpu::Failure::Kind::Invalid:
        return EINVAL;
    case Gpu::Failure::Kind::DeviceLost:
    case Gpu::Failure::Kind::Other:
        break;
    }
    return EIO;
}

} // namespace

std::runtime_error gpuError(const char* function, const char* place, const Gpu::Failure& failure) {
    System::Log::verbose(place, "%s", failure.what());
    return System::Error::fromErrno(function, place, errnoOf(failure.kind()));
}

} // namespace Media
