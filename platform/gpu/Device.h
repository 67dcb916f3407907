#pragma once

#include "platform/gpu/Gpu.h"
#include "platform/gpu/Shader.h"
#include "platform/gpu/State.h"
#include "platform/gpu/Texture.h"

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <vector>
#include <vulkan/vulkan.h>

namespace Gpu {

struct DeviceInfo {
    std::string name;
    uint32_t apiVersion = 0;
    bool cpuRasterizer = false;
    bool fragmentShaderInterlock = false;
    uint32_t maxTextureSize = 0;
};

struct PipelineKey;

// The one Vulkan instance and device of the process. Creation methods are free-threaded (loader
// threads upload while render threads draw); `queueMutex_` guards the one queue, `pipelineMutex_`
// the pipeline cache, `uploadMutex_` the upload pool, `stagingMutex_` the pool of staging buffers.
class Device {
public:
    using MessageHandler = std::function<void(const std::string&)>;

    // When a handler is set before a device is made, the device runs with the validation layer
    // and hands every message of it to the handler. Tests use this.
    static void setValidationHandler(MessageHandler handler);

    // Throws Failure when no Vulkan driver or no suitable device is present.
    Device();
    ~Device();
    Device(const Device&) = delete;
    Device& operator=(const Device&) = delete;

    const DeviceInfo& info() const { return info_; }
    // Rasterizer-ordered access: fragment-shader interlock, or a CPU rasterizer, which keeps
    // primitive order for each pixel.
    bool rasterizerOrderedViewsSupported() const {
        return info_.fragmentShaderInterlock || info_.cpuRasterizer;
    }
    bool textureSupported(Format format) const;

    std::shared_ptr<Texture> createTexture(const TextureDesc& desc);
    // Makes a texture with the given rows (pitch bytes apart) as its contents; waits for the upload.
    std::shared_ptr<Texture> createTexture(const TextureDesc& desc, const void* pixels, uint32_t pitch);
    std::shared_ptr<View> createView(const std::shared_ptr<Texture>& texture, ViewKind kind);
    // Staging buffers are reused: fresh host memory costs a page fault per page on every read-back.
    std::unique_ptr<StagingBuffer> createStagingBuffer(uint32_t width, uint32_t height, Format format);
    void recycle(std::unique_ptr<StagingBuffer> buffer);
    std::shared_ptr<Sampler> createSampler(const SamplerDesc& desc);
    std::shared_ptr<ShaderModule> createShader(ShaderStage stage, std::span<const uint32_t> spirv);

    // Internal to the layer.
    VkDevice handle() const { return device_; }
    uint32_t queueFamily() const { return queueFamily_; }
    VkPipelineLayout pipelineLayout() const { return pipelineLayout_; }
    VkSampler defaultSampler() const { return defaultSampler_; }
    uint32_t uniformAlignment() const { return uniformAlignment_; }
    // A buffer over caller memory [pointer, pointer + size), both aligned to `hostImportAlignment`,
    // that the device writes directly; none when the device cannot import host memory.
    struct HostBuffer {
        explicit HostBuffer(Device& device) : device(device) {}
        HostBuffer(const HostBuffer&) = delete;
        HostBuffer& operator=(const HostBuffer&) = delete;
        Device& device;
        VkBuffer buffer = VK_NULL_HANDLE;
        VkDeviceMemory memory = VK_NULL_HANDLE;
        ~HostBuffer();
    };
    std::unique_ptr<HostBuffer> importHostMemory(void* pointer, size_t size);
    size_t hostImportAlignment() const { return hostImportAlignment_; }
    void submit(VkCommandBuffer commands, VkFence fence);
    VkDeviceMemory allocate(const VkMemoryRequirements& requirements, VkMemoryPropertyFlags flags);
    VkPipeline graphicsPipeline(const PipelineKey& key);
    VkPipeline computePipeline(const ShaderModule& shader);
    PFN_vkCmdPushDescriptorSetKHR pushDescriptorSet = nullptr;

private:
    void release();
    void createInstance();
    void pickPhysicalDevice();
    void createLogicalDevice();
    void createLayouts();
    VkPipeline buildGraphicsPipeline(const PipelineKey& key);
    void upload(Texture& texture, const void* pixels, uint32_t pitch);

    VkInstance instance_ = VK_NULL_HANDLE;
    VkDebugUtilsMessengerEXT messenger_ = VK_NULL_HANDLE;
    VkPhysicalDevice physical_ = VK_NULL_HANDLE;
    VkDevice device_ = VK_NULL_HANDLE;
    VkQueue queue_ = VK_NULL_HANDLE;
    uint32_t queueFamily_ = 0;
    VkPhysicalDeviceMemoryProperties memory_{};
    uint32_t uniformAlignment_ = 256;
    size_t hostImportAlignment_ = 0; // 0: no host memory import
    PFN_vkGetMemoryHostPointerPropertiesEXT hostPointerProperties_ = nullptr;
    DeviceInfo info_;
    VkDescriptorSetLayout setLayout_ = VK_NULL_HANDLE;
    VkPipelineLayout pipelineLayout_ = VK_NULL_HANDLE;
    VkSampler defaultSampler_ = VK_NULL_HANDLE;
    std::mutex queueMutex_;
    std::mutex uploadMutex_;
    VkCommandPool uploadPool_ = VK_NULL_HANDLE;
    std::mutex stagingMutex_;
    std::vector<std::unique_ptr<StagingBuffer>> stagingPool_;
    std::mutex pipelineMutex_;
    std::map<std::string, VkPipeline> pipelines_;
};

} // namespace Gpu
