// The GPU layer keeps Vulkan behind its headers: the pictures, the service and what reaches the
// device through them compile without it. This file fails to build when one of them brings it in.
#include "media/Direct3DService.h"
#include "media/GpuError.h"
#include "media/RenderBuffer.h"
#include "media/ResourceBuffer.h"
#include "media/StateLists.h"
#include "platform/gpu/Faults.h"

#ifdef VK_HEADER_VERSION
#error "a header of the GPU layer's users includes Vulkan"
#endif
