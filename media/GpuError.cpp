#include "media/GpuError.h"

#include "core/Error.h"
#include "core/Log.h"

#include <cerrno>
#include <vulkan/vulkan.h>

namespace Media {

namespace {

int errnoOf(int result) {
    switch (result) {
    case VK_ERROR_OUT_OF_HOST_MEMORY:
    case VK_ERROR_OUT_OF_DEVICE_MEMORY:
    case VK_ERROR_OUT_OF_POOL_MEMORY:
        return ENOMEM;
    case VK_ERROR_INITIALIZATION_FAILED:
    case VK_ERROR_INCOMPATIBLE_DRIVER:
    case VK_ERROR_FEATURE_NOT_PRESENT:
    case VK_ERROR_EXTENSION_NOT_PRESENT:
    case VK_ERROR_LAYER_NOT_PRESENT:
    case VK_ERROR_FORMAT_NOT_SUPPORTED:
    case Gpu::resultUnsupported:
        return ENODEV;
    case Gpu::resultInvalid:
        return EINVAL;
    default:
        return EIO;
    }
}

} // namespace

std::runtime_error gpuError(const char* function, const char* place, const Gpu::Failure& failure) {
    System::Log::verbose(place, "%s", failure.what());
    return System::Error::fromErrno(function, place, errnoOf(failure.result()));
}

} // namespace Media
