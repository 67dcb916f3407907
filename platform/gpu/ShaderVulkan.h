#pragma once

#include "platform/gpu/Shader.h"

#include <vulkan/vulkan.h>

// The Vulkan side of shader modules, for the layer's own .cpp files only.
namespace Gpu {

struct ShaderModule::Native {
    VkShaderModule module = VK_NULL_HANDLE;
    operator VkShaderModule() const { return module; }
};

} // namespace Gpu
