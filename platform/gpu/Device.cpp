#include "platform/gpu/Device.h"

#include "platform/gpu/Context.h"
#include "platform/gpu/ShaderVulkan.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace Gpu {

namespace {

Device::MessageHandler& validationHandler() {
    static Device::MessageHandler handler;
    return handler;
}

VKAPI_ATTR VkBool32 VKAPI_CALL onValidationMessage(VkDebugUtilsMessageSeverityFlagBitsEXT severity,
                                                   VkDebugUtilsMessageTypeFlagsEXT type,
                                                   const VkDebugUtilsMessengerCallbackDataEXT* data, void*) {
    auto& handler = validationHandler();
    if (handler && data && data->pMessage)
        handler(data->pMessage);
    return VK_FALSE;
}

bool hasExtension(const std::vector<VkExtensionProperties>& list, const char* name) {
    return std::any_of(list.begin(), list.end(), [&](const VkExtensionProperties& p) {
        return std::strcmp(p.extensionName, name) == 0;
    });
}

std::vector<VkExtensionProperties> deviceExtensions(VkPhysicalDevice device) {
    uint32_t count = 0;
    vkEnumerateDeviceExtensionProperties(device, nullptr, &count, nullptr);
    std::vector<VkExtensionProperties> list(count);
    vkEnumerateDeviceExtensionProperties(device, nullptr, &count, list.data());
    return list;
}

// What the device must have: Vulkan 1.3, push descriptors, robust image access with null
// descriptors, dual-source blending and wireframe fill.
bool suitable(VkPhysicalDevice device) {
    VkPhysicalDeviceProperties properties;
    vkGetPhysicalDeviceProperties(device, &properties);
    if (properties.apiVersion < VK_API_VERSION_1_3)
        return false;
    auto extensions = deviceExtensions(device);
    if (!hasExtension(extensions, VK_KHR_PUSH_DESCRIPTOR_EXTENSION_NAME) ||
        !hasExtension(extensions, VK_EXT_ROBUSTNESS_2_EXTENSION_NAME))
        return false;
    VkPhysicalDeviceFeatures features;
    vkGetPhysicalDeviceFeatures(device, &features);
    return features.dualSrcBlend && features.fillModeNonSolid && features.fragmentStoresAndAtomics;
}

int rank(VkPhysicalDeviceType type) {
    switch (type) {
    case VK_PHYSICAL_DEVICE_TYPE_DISCRETE_GPU:
        return 0;
    case VK_PHYSICAL_DEVICE_TYPE_INTEGRATED_GPU:
        return 1;
    case VK_PHYSICAL_DEVICE_TYPE_VIRTUAL_GPU:
        return 2;
    case VK_PHYSICAL_DEVICE_TYPE_CPU:
        return 3;
    default:
        return 4;
    }
}

VkBlendFactor toVk(BlendFactor factor) {
    static constexpr VkBlendFactor table[] = {
        VK_BLEND_FACTOR_ZERO,           VK_BLEND_FACTOR_ONE,
        VK_BLEND_FACTOR_SRC_COLOR,      VK_BLEND_FACTOR_ONE_MINUS_SRC_COLOR,
        VK_BLEND_FACTOR_SRC_ALPHA,      VK_BLEND_FACTOR_ONE_MINUS_SRC_ALPHA,
        VK_BLEND_FACTOR_DST_ALPHA,      VK_BLEND_FACTOR_ONE_MINUS_DST_ALPHA,
        VK_BLEND_FACTOR_DST_COLOR,      VK_BLEND_FACTOR_ONE_MINUS_DST_COLOR,
        VK_BLEND_FACTOR_CONSTANT_COLOR, VK_BLEND_FACTOR_ONE_MINUS_CONSTANT_COLOR,
        VK_BLEND_FACTOR_SRC1_COLOR,     VK_BLEND_FACTOR_ONE_MINUS_SRC1_COLOR,
        VK_BLEND_FACTOR_SRC1_ALPHA,     VK_BLEND_FACTOR_ONE_MINUS_SRC1_ALPHA,
    };
    return table[static_cast<int>(factor)];
}

// A mask stores its alpha in red, so the colour equation there takes the alpha factors, and the
// destination's alpha is its red.
VkBlendFactor toVkAlphaInRed(BlendFactor factor) {
    switch (factor) {
    case BlendFactor::DestAlpha:
        return VK_BLEND_FACTOR_DST_COLOR;
    case BlendFactor::InvDestAlpha:
        return VK_BLEND_FACTOR_ONE_MINUS_DST_COLOR;
    case BlendFactor::Constant:
        return VK_BLEND_FACTOR_CONSTANT_ALPHA;
    case BlendFactor::InvConstant:
        return VK_BLEND_FACTOR_ONE_MINUS_CONSTANT_ALPHA;
    default:
        return toVk(factor);
    }
}

VkBlendOp toVk(BlendOp op) {
    static constexpr VkBlendOp table[] = {VK_BLEND_OP_ADD, VK_BLEND_OP_SUBTRACT, VK_BLEND_OP_REVERSE_SUBTRACT,
                                          VK_BLEND_OP_MIN, VK_BLEND_OP_MAX};
    return table[static_cast<int>(op)];
}

VkFormat toVk(AttributeFormat format) {
    static constexpr VkFormat table[] = {
        VK_FORMAT_UNDEFINED,           VK_FORMAT_R32_UINT,          VK_FORMAT_R32G32_UINT,
        VK_FORMAT_R32G32B32_UINT,      VK_FORMAT_R32G32B32A32_UINT, VK_FORMAT_R32_SINT,
        VK_FORMAT_R32G32_SINT,         VK_FORMAT_R32G32B32_SINT,    VK_FORMAT_R32G32B32A32_SINT,
        VK_FORMAT_R32_SFLOAT,          VK_FORMAT_R32G32_SFLOAT,     VK_FORMAT_R32G32B32_SFLOAT,
        VK_FORMAT_R32G32B32A32_SFLOAT,
    };
    return table[static_cast<int>(format)];
}

} // namespace

void Device::setValidationHandler(MessageHandler handler) {
    validationHandler() = std::move(handler);
}

Device::Device() {
    try {
        createInstance();
        pickPhysicalDevice();
        createLogicalDevice();
        createLayouts();
    } catch (...) {
        release();
        throw;
    }
}

Device::~Device() {
    release();
}

void Device::release() {
    if (device_) {
        vkDeviceWaitIdle(device_);
        stagingPool_.clear();
        for (auto& [key, pipeline] : pipelines_)
            vkDestroyPipeline(device_, pipeline, nullptr);
        pipelines_.clear();
        vkDestroySampler(device_, defaultSampler_, nullptr);
        vkDestroyPipelineLayout(device_, pipelineLayout_, nullptr);
        vkDestroyDescriptorSetLayout(device_, setLayout_, nullptr);
        vkDestroyCommandPool(device_, uploadPool_, nullptr);
        vkDestroyDevice(device_, nullptr);
        device_ = VK_NULL_HANDLE;
    }
    if (messenger_) {
        auto destroy = reinterpret_cast<PFN_vkDestroyDebugUtilsMessengerEXT>(
            vkGetInstanceProcAddr(instance_, "vkDestroyDebugUtilsMessengerEXT"));
        if (destroy)
            destroy(instance_, messenger_, nullptr);
        messenger_ = VK_NULL_HANDLE;
    }
    if (instance_) {
        vkDestroyInstance(instance_, nullptr);
        instance_ = VK_NULL_HANDLE;
    }
}

void Device::createInstance() {
    VkApplicationInfo app{VK_STRUCTURE_TYPE_APPLICATION_INFO};
    app.pApplicationName = "zelto2";
    app.apiVersion = VK_API_VERSION_1_3;
    VkInstanceCreateInfo info{VK_STRUCTURE_TYPE_INSTANCE_CREATE_INFO};
    info.pApplicationInfo = &app;

    const bool validate = static_cast<bool>(validationHandler());
    const char* layer = "VK_LAYER_KHRONOS_validation";
    const char* extension = VK_EXT_DEBUG_UTILS_EXTENSION_NAME;
    VkDebugUtilsMessengerCreateInfoEXT messenger{VK_STRUCTURE_TYPE_DEBUG_UTILS_MESSENGER_CREATE_INFO_EXT};
    messenger.messageSeverity =
        VK_DEBUG_UTILS_MESSAGE_SEVERITY_WARNING_BIT_EXT | VK_DEBUG_UTILS_MESSAGE_SEVERITY_ERROR_BIT_EXT;
    messenger.messageType = VK_DEBUG_UTILS_MESSAGE_TYPE_VALIDATION_BIT_EXT;
    messenger.pfnUserCallback = onValidationMessage;
    if (validate) {
        info.enabledLayerCount = 1;
        info.ppEnabledLayerNames = &layer;
        info.enabledExtensionCount = 1;
        info.ppEnabledExtensionNames = &extension;
        info.pNext = &messenger;
    }
    VkResult result = vkCreateInstance(&info, nullptr, &instance_);
    if (result == VK_ERROR_INCOMPATIBLE_DRIVER)
        throw Failure("vkCreateInstance", result, "no Vulkan driver");
    check(result, "vkCreateInstance");
    if (!validate)
        return;
    auto create = reinterpret_cast<PFN_vkCreateDebugUtilsMessengerEXT>(
        vkGetInstanceProcAddr(instance_, "vkCreateDebugUtilsMessengerEXT"));
    if (create)
        check(create(instance_, &messenger, nullptr, &messenger_), "vkCreateDebugUtilsMessengerEXT");
}

void Device::pickPhysicalDevice() {
    uint32_t count = 0;
    check(vkEnumeratePhysicalDevices(instance_, &count, nullptr), "vkEnumeratePhysicalDevices");
    std::vector<VkPhysicalDevice> devices(count);
    check(vkEnumeratePhysicalDevices(instance_, &count, devices.data()), "vkEnumeratePhysicalDevices");
    int best = 99;
    for (auto candidate : devices) {
        if (!suitable(candidate))
            continue;
        VkPhysicalDeviceProperties properties;
        vkGetPhysicalDeviceProperties(candidate, &properties);
        if (rank(properties.deviceType) >= best)
            continue;
        best = rank(properties.deviceType);
        physical_ = candidate;
    }
    if (!physical_)
        throw Failure("vkEnumeratePhysicalDevices", resultUnsupported, "no suitable Vulkan 1.3 device");

    VkPhysicalDeviceProperties properties;
    vkGetPhysicalDeviceProperties(physical_, &properties);
    info_.name = properties.deviceName;
    info_.apiVersion = properties.apiVersion;
    info_.cpuRasterizer = properties.deviceType == VK_PHYSICAL_DEVICE_TYPE_CPU;
    info_.maxTextureSize = std::min(properties.limits.maxImageDimension2D, maxTextureSize);
    info_.fragmentShaderInterlock =
        hasExtension(deviceExtensions(physical_), VK_EXT_FRAGMENT_SHADER_INTERLOCK_EXTENSION_NAME);
    uniformAlignment_ =
        std::max<uint32_t>(16, static_cast<uint32_t>(properties.limits.minUniformBufferOffsetAlignment));
    vkGetPhysicalDeviceMemoryProperties(physical_, &memory_);

    uint32_t families = 0;
    vkGetPhysicalDeviceQueueFamilyProperties(physical_, &families, nullptr);
    std::vector<VkQueueFamilyProperties> list(families);
    vkGetPhysicalDeviceQueueFamilyProperties(physical_, &families, list.data());
    for (uint32_t i = 0; i < families; ++i) {
        const auto need = VK_QUEUE_GRAPHICS_BIT | VK_QUEUE_COMPUTE_BIT;
        if ((list[i].queueFlags & need) == need) {
            queueFamily_ = i;
            return;
        }
    }
    throw Failure("vkGetPhysicalDeviceQueueFamilyProperties", resultUnsupported, "no graphics queue");
}

void Device::createLogicalDevice() {
    float priority = 1;
    VkDeviceQueueCreateInfo queue{VK_STRUCTURE_TYPE_DEVICE_QUEUE_CREATE_INFO};
    queue.queueFamilyIndex = queueFamily_;
    queue.queueCount = 1;
    queue.pQueuePriorities = &priority;

    VkPhysicalDeviceRobustness2FeaturesEXT robustness{
        VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_ROBUSTNESS_2_FEATURES_EXT};
    robustness.robustImageAccess2 = VK_TRUE;
    robustness.nullDescriptor = VK_TRUE;
    VkPhysicalDeviceVulkan13Features features13{VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_VULKAN_1_3_FEATURES};
    features13.dynamicRendering = VK_TRUE;
    features13.synchronization2 = VK_TRUE;
    features13.robustImageAccess = VK_TRUE;
    features13.maintenance4 = VK_TRUE;
    features13.shaderDemoteToHelperInvocation = VK_TRUE;
    features13.pNext = &robustness;
    VkPhysicalDeviceFeatures2 features{VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_FEATURES_2};
    features.features.dualSrcBlend = VK_TRUE;
    features.features.fillModeNonSolid = VK_TRUE;
    features.features.fragmentStoresAndAtomics = VK_TRUE;
    features.features.shaderStorageImageWriteWithoutFormat = VK_TRUE;
    features.features.independentBlend = VK_TRUE;
    features.pNext = &features13;

    std::vector<const char*> extensions = {VK_KHR_PUSH_DESCRIPTOR_EXTENSION_NAME,
                                           VK_EXT_ROBUSTNESS_2_EXTENSION_NAME};
    // Read-back copies straight into the caller's memory where the device can import it.
    const bool hostImport =
        hasExtension(deviceExtensions(physical_), VK_EXT_EXTERNAL_MEMORY_HOST_EXTENSION_NAME);
    if (hostImport)
        extensions.push_back(VK_EXT_EXTERNAL_MEMORY_HOST_EXTENSION_NAME);
    VkDeviceCreateInfo info{VK_STRUCTURE_TYPE_DEVICE_CREATE_INFO};
    info.pNext = &features;
    info.queueCreateInfoCount = 1;
    info.pQueueCreateInfos = &queue;
    info.enabledExtensionCount = static_cast<uint32_t>(extensions.size());
    info.ppEnabledExtensionNames = extensions.data();
    check(vkCreateDevice(physical_, &info, nullptr, &device_), "vkCreateDevice");
    if (hostImport) {
        VkPhysicalDeviceExternalMemoryHostPropertiesEXT host{
            VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_EXTERNAL_MEMORY_HOST_PROPERTIES_EXT};
        VkPhysicalDeviceProperties2 properties{VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_PROPERTIES_2};
        properties.pNext = &host;
        vkGetPhysicalDeviceProperties2(physical_, &properties);
        hostPointerProperties_ = reinterpret_cast<PFN_vkGetMemoryHostPointerPropertiesEXT>(
            vkGetDeviceProcAddr(device_, "vkGetMemoryHostPointerPropertiesEXT"));
        if (hostPointerProperties_)
            hostImportAlignment_ = static_cast<size_t>(host.minImportedHostPointerAlignment);
    }
    vkGetDeviceQueue(device_, queueFamily_, 0, &queue_);
    pushDescriptorSet = reinterpret_cast<PFN_vkCmdPushDescriptorSetKHR>(
        vkGetDeviceProcAddr(device_, "vkCmdPushDescriptorSetKHR"));

    VkCommandPoolCreateInfo pool{VK_STRUCTURE_TYPE_COMMAND_POOL_CREATE_INFO};
    pool.flags = VK_COMMAND_POOL_CREATE_TRANSIENT_BIT | VK_COMMAND_POOL_CREATE_RESET_COMMAND_BUFFER_BIT;
    pool.queueFamilyIndex = queueFamily_;
    check(vkCreateCommandPool(device_, &pool, nullptr, &uploadPool_), "vkCreateCommandPool");
}

void Device::createLayouts() {
    std::vector<VkDescriptorSetLayoutBinding> bindings;
    auto range = [&](uint32_t base, uint32_t count, VkDescriptorType type) {
        for (uint32_t i = 0; i < count; ++i)
            bindings.push_back({base + i, type, 1, VK_SHADER_STAGE_ALL, nullptr});
    };
    range(Binding::constantBuffer, Binding::constantBufferCount, VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER);
    range(Binding::vertexConstantBuffer, Binding::constantBufferCount, VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER);
    range(Binding::texture, Binding::textureCount, VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE);
    range(Binding::sampler, Binding::samplerCount, VK_DESCRIPTOR_TYPE_SAMPLER);
    range(Binding::storageImage, Binding::storageImageCount, VK_DESCRIPTOR_TYPE_STORAGE_IMAGE);

    VkDescriptorSetLayoutCreateInfo set{VK_STRUCTURE_TYPE_DESCRIPTOR_SET_LAYOUT_CREATE_INFO};
    set.flags = VK_DESCRIPTOR_SET_LAYOUT_CREATE_PUSH_DESCRIPTOR_BIT_KHR;
    set.bindingCount = static_cast<uint32_t>(bindings.size());
    set.pBindings = bindings.data();
    check(vkCreateDescriptorSetLayout(device_, &set, nullptr, &setLayout_), "vkCreateDescriptorSetLayout");

    VkPipelineLayoutCreateInfo layout{VK_STRUCTURE_TYPE_PIPELINE_LAYOUT_CREATE_INFO};
    layout.setLayoutCount = 1;
    layout.pSetLayouts = &setLayout_;
    check(vkCreatePipelineLayout(device_, &layout, nullptr, &pipelineLayout_), "vkCreatePipelineLayout");

    // What an unbound sampler slot reads with, as a device without a sampler there would.
    VkSamplerCreateInfo sampler{VK_STRUCTURE_TYPE_SAMPLER_CREATE_INFO};
    sampler.magFilter = sampler.minFilter = VK_FILTER_LINEAR;
    sampler.addressModeU = sampler.addressModeV = sampler.addressModeW =
        VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE;
    check(vkCreateSampler(device_, &sampler, nullptr, &defaultSampler_), "vkCreateSampler");
}

bool Device::textureSupported(Format format) const {
    if (format == Format::Unknown)
        return false;
    VkFormatProperties properties;
    vkGetPhysicalDeviceFormatProperties(physical_, vkFormatOf(format), &properties);
    return (properties.optimalTilingFeatures & VK_FORMAT_FEATURE_SAMPLED_IMAGE_BIT) != 0;
}

VkDeviceMemory Device::allocate(const VkMemoryRequirements& requirements, VkMemoryPropertyFlags flags) {
    for (uint32_t i = 0; i < memory_.memoryTypeCount; ++i) {
        if (!(requirements.memoryTypeBits & (1u << i)))
            continue;
        if ((memory_.memoryTypes[i].propertyFlags & flags) != flags)
            continue;
        VkMemoryAllocateInfo info{VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO};
        info.allocationSize = requirements.size;
        info.memoryTypeIndex = i;
        VkDeviceMemory memory = VK_NULL_HANDLE;
        check(vkAllocateMemory(device_, &info, nullptr, &memory), "vkAllocateMemory");
        return memory;
    }
    throw Failure("vkAllocateMemory", VK_ERROR_OUT_OF_DEVICE_MEMORY, "no memory type");
}

std::shared_ptr<Texture> Device::createTexture(const TextureDesc& desc) {
    return std::make_shared<Texture>(*this, desc);
}

std::shared_ptr<Texture> Device::createTexture(const TextureDesc& desc, const void* pixels, uint32_t pitch) {
    auto texture = std::make_shared<Texture>(*this, desc);
    upload(*texture, pixels, pitch);
    return texture;
}

void Device::upload(Texture& texture, const void* pixels, uint32_t pitch) {
    const auto& format = formatInfo(texture.format());
    const uint32_t rowBytes = texture.texelWidth() * format.bytesPerTexel;
    StagingBuffer staging(*this, texture.width(), texture.height(), texture.format());
    for (uint32_t y = 0; y < texture.height(); ++y)
        std::memcpy(staging.data() + size_t(y) * staging.pitch(),
                    static_cast<const uint8_t*>(pixels) + size_t(y) * pitch, rowBytes);

    std::lock_guard lock(uploadMutex_);
    VkCommandBufferAllocateInfo allocation{VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO};
    allocation.commandPool = uploadPool_;
    allocation.level = VK_COMMAND_BUFFER_LEVEL_PRIMARY;
    allocation.commandBufferCount = 1;
    VkCommandBuffer commands = VK_NULL_HANDLE;
    check(vkAllocateCommandBuffers(device_, &allocation, &commands), "vkAllocateCommandBuffers");
    VkCommandBufferBeginInfo begin{VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO};
    begin.flags = VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT;
    vkBeginCommandBuffer(commands, &begin);

    VkImageMemoryBarrier2 toGeneral{VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER_2};
    toGeneral.srcStageMask = VK_PIPELINE_STAGE_2_NONE;
    toGeneral.dstStageMask = VK_PIPELINE_STAGE_2_ALL_COMMANDS_BIT;
    toGeneral.dstAccessMask = VK_ACCESS_2_MEMORY_WRITE_BIT;
    toGeneral.oldLayout = VK_IMAGE_LAYOUT_UNDEFINED;
    toGeneral.newLayout = VK_IMAGE_LAYOUT_GENERAL;
    toGeneral.srcQueueFamilyIndex = toGeneral.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    toGeneral.image = texture.image();
    toGeneral.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
    VkDependencyInfo dependency{VK_STRUCTURE_TYPE_DEPENDENCY_INFO};
    dependency.imageMemoryBarrierCount = 1;
    dependency.pImageMemoryBarriers = &toGeneral;
    vkCmdPipelineBarrier2(commands, &dependency);

    VkBufferImageCopy region{};
    region.bufferRowLength = staging.pitch() / format.bytesPerTexel;
    region.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
    region.imageExtent = {texture.texelWidth(), texture.height(), 1};
    vkCmdCopyBufferToImage(commands, staging.handle(), texture.image(), VK_IMAGE_LAYOUT_GENERAL, 1, &region);

    VkMemoryBarrier2 done{VK_STRUCTURE_TYPE_MEMORY_BARRIER_2};
    done.srcStageMask = VK_PIPELINE_STAGE_2_ALL_TRANSFER_BIT;
    done.srcAccessMask = VK_ACCESS_2_TRANSFER_WRITE_BIT;
    done.dstStageMask = VK_PIPELINE_STAGE_2_ALL_COMMANDS_BIT;
    done.dstAccessMask = VK_ACCESS_2_MEMORY_READ_BIT | VK_ACCESS_2_MEMORY_WRITE_BIT;
    VkDependencyInfo after{VK_STRUCTURE_TYPE_DEPENDENCY_INFO};
    after.memoryBarrierCount = 1;
    after.pMemoryBarriers = &done;
    vkCmdPipelineBarrier2(commands, &after);
    vkEndCommandBuffer(commands);

    VkFenceCreateInfo fenceInfo{VK_STRUCTURE_TYPE_FENCE_CREATE_INFO};
    VkFence fence = VK_NULL_HANDLE;
    check(vkCreateFence(device_, &fenceInfo, nullptr, &fence), "vkCreateFence");
    submit(commands, fence);
    vkWaitForFences(device_, 1, &fence, VK_TRUE, UINT64_MAX);
    vkDestroyFence(device_, fence, nullptr);
    vkFreeCommandBuffers(device_, uploadPool_, 1, &commands);
    texture.ready = true;
}

std::shared_ptr<View> Device::createView(const std::shared_ptr<Texture>& texture, ViewKind kind) {
    return std::make_shared<View>(*this, texture, kind);
}

std::unique_ptr<StagingBuffer> Device::createStagingBuffer(uint32_t width, uint32_t height, Format format) {
    {
        std::lock_guard lock(stagingMutex_);
        for (auto it = stagingPool_.begin(); it != stagingPool_.end(); ++it) {
            auto& candidate = **it;
            if (candidate.width() == width && candidate.height() == height && candidate.format() == format) {
                auto buffer = std::move(*it);
                stagingPool_.erase(it);
                return buffer;
            }
        }
    }
    return std::make_unique<StagingBuffer>(*this, width, height, format);
}

void Device::recycle(std::unique_ptr<StagingBuffer> buffer) {
    constexpr size_t kept = 4;
    std::lock_guard lock(stagingMutex_);
    stagingPool_.insert(stagingPool_.begin(), std::move(buffer));
    if (stagingPool_.size() > kept)
        stagingPool_.pop_back();
}

std::shared_ptr<Sampler> Device::createSampler(const SamplerDesc& desc) {
    return std::make_shared<Sampler>(*this, desc);
}

std::shared_ptr<ShaderModule> Device::createShader(ShaderStage stage, std::span<const uint32_t> spirv) {
    return std::make_shared<ShaderModule>(*this, stage, spirv);
}

Device::HostBuffer::~HostBuffer() {
    vkDestroyBuffer(device.handle(), buffer, nullptr);
    vkFreeMemory(device.handle(), memory, nullptr);
}

std::unique_ptr<Device::HostBuffer> Device::importHostMemory(void* pointer, size_t size) {
    if (!hostImportAlignment_ || size == 0)
        return nullptr;
    const auto type = VK_EXTERNAL_MEMORY_HANDLE_TYPE_HOST_ALLOCATION_BIT_EXT;
    VkMemoryHostPointerPropertiesEXT properties{VK_STRUCTURE_TYPE_MEMORY_HOST_POINTER_PROPERTIES_EXT};
    if (hostPointerProperties_(device_, type, pointer, &properties) != VK_SUCCESS)
        return nullptr;
    auto host = std::make_unique<HostBuffer>(*this);
    VkExternalMemoryBufferCreateInfo external{VK_STRUCTURE_TYPE_EXTERNAL_MEMORY_BUFFER_CREATE_INFO};
    external.handleTypes = type;
    VkBufferCreateInfo create{VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO};
    create.pNext = &external;
    create.size = size;
    create.usage = VK_BUFFER_USAGE_TRANSFER_DST_BIT;
    if (vkCreateBuffer(device_, &create, nullptr, &host->buffer) != VK_SUCCESS)
        return nullptr;
    VkMemoryRequirements requirements;
    vkGetBufferMemoryRequirements(device_, host->buffer, &requirements);
    const uint32_t types = properties.memoryTypeBits & requirements.memoryTypeBits;
    for (uint32_t i = 0; i < memory_.memoryTypeCount; ++i) {
        if (!(types & (1u << i)))
            continue;
        VkImportMemoryHostPointerInfoEXT import{VK_STRUCTURE_TYPE_IMPORT_MEMORY_HOST_POINTER_INFO_EXT};
        import.handleType = type;
        import.pHostPointer = pointer;
        VkMemoryAllocateInfo allocate{VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO};
        allocate.pNext = &import;
        allocate.allocationSize = size;
        allocate.memoryTypeIndex = i;
        if (vkAllocateMemory(device_, &allocate, nullptr, &host->memory) != VK_SUCCESS)
            return nullptr;
        if (vkBindBufferMemory(device_, host->buffer, host->memory, 0) != VK_SUCCESS)
            return nullptr;
        return host;
    }
    return nullptr;
}

void Device::submit(VkCommandBuffer commands, VkFence fence) {
    VkCommandBufferSubmitInfo buffer{VK_STRUCTURE_TYPE_COMMAND_BUFFER_SUBMIT_INFO};
    buffer.commandBuffer = commands;
    VkSubmitInfo2 info{VK_STRUCTURE_TYPE_SUBMIT_INFO_2};
    info.commandBufferInfoCount = 1;
    info.pCommandBufferInfos = &buffer;
    std::lock_guard lock(queueMutex_);
    check(vkQueueSubmit2(queue_, 1, &info, fence), "vkQueueSubmit2");
}

std::string PipelineKey::bytes() const {
    std::string key;
    auto add = [&](const void* data, size_t size) { key.append(static_cast<const char*>(data), size); };
    const uint64_t vs = vertexShader ? vertexShader->id() : 0;
    const uint64_t ps = pixelShader ? pixelShader->id() : 0;
    add(&vs, sizeof vs);
    add(&ps, sizeof ps);
    for (auto& element : inputLayout.elements)
        add(&element, sizeof element);
    key.push_back('|');
    add(&stride, sizeof stride);
    add(&topology, sizeof topology);
    add(&blend, sizeof blend);
    add(&rasterizer, sizeof rasterizer);
    for (auto format : targetFormats)
        add(&format, sizeof format);
    add(&samples, sizeof samples);
    return key;
}

VkPipeline Device::graphicsPipeline(const PipelineKey& key) {
    const auto bytes = key.bytes();
    std::lock_guard lock(pipelineMutex_);
    auto found = pipelines_.find(bytes);
    if (found != pipelines_.end())
        return found->second;
    VkPipeline pipeline = buildGraphicsPipeline(key);
    pipelines_.emplace(bytes, pipeline);
    return pipeline;
}

VkPipeline Device::buildGraphicsPipeline(const PipelineKey& key) {
    const bool dualSource = key.blend.enable && key.blend.usesSecondSource();
    std::array<VkPipelineShaderStageCreateInfo, 2> stages{};
    stages[0] = {VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO};
    stages[0].stage = VK_SHADER_STAGE_VERTEX_BIT;
    stages[0].module = key.vertexShader->handle();
    stages[0].pName = key.vertexShader->reflection().entry.c_str();
    stages[1] = {VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO};
    stages[1].stage = VK_SHADER_STAGE_FRAGMENT_BIT;
    const bool alphaInRed = !key.targetFormats.empty() && key.targetFormats[0] == Format::Alpha8;
    stages[1].module = key.pixelShader->variantHandle(dualSource, alphaInRed);
    stages[1].pName = key.pixelShader->reflection().entry.c_str();

    VkVertexInputBindingDescription binding{0, key.stride, VK_VERTEX_INPUT_RATE_VERTEX};
    std::vector<VkVertexInputAttributeDescription> attributes;
    for (auto& element : key.inputLayout.elements)
        attributes.push_back({element.location, 0, toVk(element.format), element.offset});
    VkPipelineVertexInputStateCreateInfo vertexInput{
        VK_STRUCTURE_TYPE_PIPELINE_VERTEX_INPUT_STATE_CREATE_INFO};
    if (!attributes.empty()) {
        vertexInput.vertexBindingDescriptionCount = 1;
        vertexInput.pVertexBindingDescriptions = &binding;
        vertexInput.vertexAttributeDescriptionCount = static_cast<uint32_t>(attributes.size());
        vertexInput.pVertexAttributeDescriptions = attributes.data();
    }

    VkPipelineInputAssemblyStateCreateInfo assembly{
        VK_STRUCTURE_TYPE_PIPELINE_INPUT_ASSEMBLY_STATE_CREATE_INFO};
    assembly.topology = key.topology == Topology::TriangleList ? VK_PRIMITIVE_TOPOLOGY_TRIANGLE_LIST
                                                               : VK_PRIMITIVE_TOPOLOGY_TRIANGLE_STRIP;
    VkPipelineViewportStateCreateInfo viewport{VK_STRUCTURE_TYPE_PIPELINE_VIEWPORT_STATE_CREATE_INFO};
    viewport.viewportCount = 1;
    viewport.scissorCount = 1;

    // Vulkan measures the winding in framebuffer coordinates (y down), where the flipped viewport
    // puts the picture upright: clockwise on screen stays clockwise.
    VkPipelineRasterizationStateCreateInfo raster{VK_STRUCTURE_TYPE_PIPELINE_RASTERIZATION_STATE_CREATE_INFO};
    raster.polygonMode =
        key.rasterizer.fill == FillMode::Wireframe ? VK_POLYGON_MODE_LINE : VK_POLYGON_MODE_FILL;
    raster.cullMode = key.rasterizer.cull == CullMode::None    ? VK_CULL_MODE_NONE
                      : key.rasterizer.cull == CullMode::Front ? VK_CULL_MODE_FRONT_BIT
                                                               : VK_CULL_MODE_BACK_BIT;
    raster.frontFace =
        key.rasterizer.frontCounterClockwise ? VK_FRONT_FACE_COUNTER_CLOCKWISE : VK_FRONT_FACE_CLOCKWISE;
    raster.lineWidth = 1;

    VkPipelineMultisampleStateCreateInfo multisample{
        VK_STRUCTURE_TYPE_PIPELINE_MULTISAMPLE_STATE_CREATE_INFO};
    multisample.rasterizationSamples = static_cast<VkSampleCountFlagBits>(key.samples);

    VkPipelineColorBlendAttachmentState attachment{};
    attachment.blendEnable = key.blend.enable;
    attachment.srcColorBlendFactor = toVk(key.blend.srcColor);
    attachment.dstColorBlendFactor = toVk(key.blend.destColor);
    attachment.colorBlendOp = toVk(key.blend.colorOp);
    attachment.srcAlphaBlendFactor = toVk(key.blend.srcAlpha);
    attachment.dstAlphaBlendFactor = toVk(key.blend.destAlpha);
    attachment.alphaBlendOp = toVk(key.blend.alphaOp);
    attachment.colorWriteMask = key.blend.writeMask;
    VkPipelineColorBlendAttachmentState maskAttachment = attachment;
    if (alphaInRed) {
        maskAttachment.srcColorBlendFactor = toVkAlphaInRed(key.blend.srcAlpha);
        maskAttachment.dstColorBlendFactor = toVkAlphaInRed(key.blend.destAlpha);
        maskAttachment.colorBlendOp = toVk(key.blend.alphaOp);
        maskAttachment.colorWriteMask =
            (key.blend.writeMask & VK_COLOR_COMPONENT_A_BIT) ? VK_COLOR_COMPONENT_R_BIT : 0;
    }
    // Blending of the first target applies to all; formats that cannot blend get it off.
    std::vector<VkPipelineColorBlendAttachmentState> attachments;
    std::vector<VkFormat> formats;
    for (auto format : key.targetFormats) {
        formats.push_back(vkFormatOf(format));
        VkFormatProperties properties;
        vkGetPhysicalDeviceFormatProperties(physical_, formats.back(), &properties);
        auto state = alphaInRed && attachments.empty() ? maskAttachment : attachment;
        if (!(properties.optimalTilingFeatures & VK_FORMAT_FEATURE_COLOR_ATTACHMENT_BLEND_BIT))
            state.blendEnable = VK_FALSE;
        attachments.push_back(state);
    }
    VkPipelineColorBlendStateCreateInfo blend{VK_STRUCTURE_TYPE_PIPELINE_COLOR_BLEND_STATE_CREATE_INFO};
    blend.attachmentCount = static_cast<uint32_t>(attachments.size());
    blend.pAttachments = attachments.data();

    const VkDynamicState dynamic[] = {VK_DYNAMIC_STATE_VIEWPORT, VK_DYNAMIC_STATE_SCISSOR,
                                      VK_DYNAMIC_STATE_BLEND_CONSTANTS};
    VkPipelineDynamicStateCreateInfo dynamicState{VK_STRUCTURE_TYPE_PIPELINE_DYNAMIC_STATE_CREATE_INFO};
    dynamicState.dynamicStateCount = 3;
    dynamicState.pDynamicStates = dynamic;

    VkPipelineRenderingCreateInfo rendering{VK_STRUCTURE_TYPE_PIPELINE_RENDERING_CREATE_INFO};
    rendering.colorAttachmentCount = static_cast<uint32_t>(formats.size());
    rendering.pColorAttachmentFormats = formats.data();

    VkGraphicsPipelineCreateInfo info{VK_STRUCTURE_TYPE_GRAPHICS_PIPELINE_CREATE_INFO};
    info.pNext = &rendering;
    info.stageCount = 2;
    info.pStages = stages.data();
    info.pVertexInputState = &vertexInput;
    info.pInputAssemblyState = &assembly;
    info.pViewportState = &viewport;
    info.pRasterizationState = &raster;
    info.pMultisampleState = &multisample;
    info.pColorBlendState = &blend;
    info.pDynamicState = &dynamicState;
    info.layout = pipelineLayout_;
    VkPipeline pipeline = VK_NULL_HANDLE;
    check(vkCreateGraphicsPipelines(device_, VK_NULL_HANDLE, 1, &info, nullptr, &pipeline),
          "vkCreateGraphicsPipelines");
    return pipeline;
}

VkPipeline Device::computePipeline(const ShaderModule& shader) {
    std::string key = "compute";
    const uint64_t id = shader.id();
    key.append(reinterpret_cast<const char*>(&id), sizeof id);
    std::lock_guard lock(pipelineMutex_);
    auto found = pipelines_.find(key);
    if (found != pipelines_.end())
        return found->second;
    VkComputePipelineCreateInfo info{VK_STRUCTURE_TYPE_COMPUTE_PIPELINE_CREATE_INFO};
    info.stage = {VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO};
    info.stage.stage = VK_SHADER_STAGE_COMPUTE_BIT;
    info.stage.module = shader.handle();
    info.stage.pName = shader.reflection().entry.c_str();
    info.layout = pipelineLayout_;
    VkPipeline pipeline = VK_NULL_HANDLE;
    check(vkCreateComputePipelines(device_, VK_NULL_HANDLE, 1, &info, nullptr, &pipeline),
          "vkCreateComputePipelines");
    pipelines_.emplace(key, pipeline);
    return pipeline;
}

} // namespace Gpu
