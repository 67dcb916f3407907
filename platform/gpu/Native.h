#pragma once

// The Vulkan side of the layer's objects. Only the layer's own sources include this header.

#include "platform/gpu/Device.h"
#include "platform/gpu/Faults.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>
#include <vulkan/vulkan.h>

namespace Gpu {

class PipelineCache;

// The Vulkan format a picture format is stored in.
VkFormat vkFormatOf(Format format);

// Runs a Vulkan call unless a test armed a failure of it (Faults), and returns the result.
template <typename Call> VkResult run(const char* name, Call&& call) {
    if (const int injected = Faults::take(name))
        return static_cast<VkResult>(injected);
    return call();
}

// Runs a Vulkan call as `run` does and throws Failure unless it succeeds.
template <typename Call> void require(const char* name, Call&& call) {
    check(run(name, std::forward<Call>(call)), name);
}

// Records one memory dependency: what the source stages wrote is visible to the destination's accesses.
inline void memoryBarrier(VkCommandBuffer commands, VkPipelineStageFlags2 sourceStages,
                          VkAccessFlags2 sourceAccess, VkPipelineStageFlags2 destinationStages,
                          VkAccessFlags2 destinationAccess) {
    VkMemoryBarrier2 memory{VK_STRUCTURE_TYPE_MEMORY_BARRIER_2};
    memory.srcStageMask = sourceStages;
    memory.srcAccessMask = sourceAccess;
    memory.dstStageMask = destinationStages;
    memory.dstAccessMask = destinationAccess;
    VkDependencyInfo dependency{VK_STRUCTURE_TYPE_DEPENDENCY_INFO};
    dependency.memoryBarrierCount = 1;
    dependency.pMemoryBarriers = &memory;
    vkCmdPipelineBarrier2(commands, &dependency);
}

// A fence shared by a submission and the read-backs that wait on it, so that either may go first.
// Waiting and polling are free-threaded.
class Fence {
public:
    explicit Fence(VkDevice device);
    ~Fence();
    Fence(const Fence&) = delete;
    Fence& operator=(const Fence&) = delete;

    VkFence handle() const { return fence_; }
    // Both throw Failure when the device fails (a lost device included).
    void wait() const;
    // False when the device has not signalled it within `limit`.
    bool waitFor(std::chrono::nanoseconds limit) const;
    bool signaled() const;
    // For destructors: waits, and gives up silently on a failed device.
    void waitQuietly() const noexcept;

private:
    VkDevice device_;
    VkFence fence_ = VK_NULL_HANDLE;
};

// A buffer over caller memory that the device writes directly.
struct HostBuffer {
    explicit HostBuffer(VkDevice device) : device(device) {}
    ~HostBuffer();
    HostBuffer(const HostBuffer&) = delete;
    HostBuffer& operator=(const HostBuffer&) = delete;

    VkDevice device;
    VkBuffer buffer = VK_NULL_HANDLE;
    VkDeviceMemory memory = VK_NULL_HANDLE;
};

struct Device::Native {
    Native();
    ~Native();
    Native(const Native&) = delete;
    Native& operator=(const Native&) = delete;

    // Free-threaded; `queueMutex` serialises the queue.
    void submit(VkCommandBuffer commands, VkFence fence);
    VkDeviceMemory allocate(const VkMemoryRequirements& requirements, VkMemoryPropertyFlags flags);
    // Texture memory comes from the blocks of freed textures of the same size class when there are any:
    // frames and per-object pictures are made anew every frame, and fresh memory costs a page fault per
    // page. Classes a sixteenth apart let a picture that grows a little each frame (a blur whose range
    // moves) take the block an earlier frame let go; `size` is the block's. A block that no texture took
    // back for a while goes, so that sizes met once are not kept.
    VkDeviceMemory allocateTextureMemory(const VkMemoryRequirements& requirements, uint32_t& type,
                                         VkDeviceSize& size);
    void releaseTextureMemory(VkDeviceMemory memory, VkDeviceSize size, uint32_t type) noexcept;
    // A buffer over [pointer, pointer + size), both aligned to `hostImportAlignment`; none when the
    // device cannot import that memory.
    std::unique_ptr<HostBuffer> importHostMemory(void* pointer, size_t size);
    void recycle(std::unique_ptr<StagingBuffer> buffer);
    std::unique_ptr<StagingBuffer> reuseStaging(uint32_t width, uint32_t height, Format format);
    // This device's module of a shader, made on first use, as a pipeline needs it: with its second output
    // as dual-source index 1, and with alpha written to the red channel of an alpha-only target.
    VkShaderModule shaderModule(const ShaderModule& shader, bool dualSource = false, bool alphaInRed = false);
    // This device's sampler of that kind, made on first use and kept while the device lives.
    VkSampler sampler(const SamplerDesc& desc);
    // Drops every device's modules of a shader that goes, and the pipelines made of them.
    static void forgetShader(uint64_t id) noexcept;
    // Throws Failure of `call` when the texture belongs to another device.
    void checkOwner(const Texture& texture, const char* call) const;

    VkInstance instance = VK_NULL_HANDLE;
    VkDebugUtilsMessengerEXT messenger = VK_NULL_HANDLE;
    VkPhysicalDevice physical = VK_NULL_HANDLE;
    VkDevice device = VK_NULL_HANDLE;
    VkQueue queue = VK_NULL_HANDLE;
    uint32_t queueFamily = 0;
    VkPhysicalDeviceMemoryProperties memory{};
    uint32_t uniformAlignment = 256;
    size_t hostImportAlignment = 0; // 0: no host memory import
    PFN_vkGetMemoryHostPointerPropertiesEXT hostPointerProperties = nullptr;
    PFN_vkCmdPushDescriptorSetKHR pushDescriptorSet = nullptr;
    DeviceInfo info;
    VkDescriptorSetLayout setLayout = VK_NULL_HANDLE;
    VkPipelineLayout pipelineLayout = VK_NULL_HANDLE;
    VkSampler defaultSampler = VK_NULL_HANDLE; // what an unbound sampler slot reads with
    std::unique_ptr<PipelineCache> pipelines;
    std::mutex uploadMutex; // guards uploadPool
    VkCommandPool uploadPool = VK_NULL_HANDLE;

private:
    // The plain module and the variants pipelines asked for, indexed by dualSource + 2 * alphaInRed - 1;
    // a variant the patches leave unchanged is the plain module.
    struct ShaderModules {
        VkShaderModule plain = VK_NULL_HANDLE;
        std::array<std::optional<VkShaderModule>, 3> variants;
    };

    void release();
    void createInstance();
    void pickPhysicalDevice();
    void createLogicalDevice();
    void createLayouts();
    // Joins and leaves the devices that a shader going tells.
    void enlist();
    void delist() noexcept;
    void destroyModules(const ShaderModules& modules) noexcept;
    void forgetOwnShader(uint64_t id) noexcept;

    std::mutex queueMutex;
    uint32_t memoryType(const VkMemoryRequirements& requirements, VkMemoryPropertyFlags flags) const;

    std::mutex stagingMutex; // guards stagingPool
    std::vector<std::unique_ptr<StagingBuffer>> stagingPool;
    struct FreeBlock {
        VkDeviceMemory memory;
        VkDeviceSize size;
        uint32_t type;
        uint64_t released; // the count of releases when it was let go
    };
    std::mutex textureMemoryMutex;            // guards the three below
    std::vector<FreeBlock> freeTextureMemory; // the oldest first
    VkDeviceSize freeTextureBytes = 0;
    uint64_t textureReleases = 0;
    std::mutex shaderMutex; // guards shaderModules
    std::map<uint64_t, ShaderModules> shaderModules;
    std::mutex samplerMutex; // guards samplers
    std::vector<std::pair<SamplerDesc, VkSampler>> samplers;
};

struct Texture::Native {
    VkDevice device = VK_NULL_HANDLE;
    Device::Native* owner = nullptr; // outlives its textures
    VkImage image = VK_NULL_HANDLE;
    VkDeviceMemory memory = VK_NULL_HANDLE;
    VkDeviceSize memorySize = 0;
    uint32_t memoryType = 0;
    // Context bookkeeping: whether the layout is set, and the barrier epoch of the last read and write.
    bool ready = false;
    uint64_t readEpoch = 0;
    uint64_t writeEpoch = 0;

    ~Native();
};

struct View::Native {
    VkDevice device = VK_NULL_HANDLE;
    VkImageView view = VK_NULL_HANDLE;

    ~Native();
};

struct StagingBuffer::Native {
    VkDevice device = VK_NULL_HANDLE;
    VkBuffer buffer = VK_NULL_HANDLE;
    VkDeviceMemory memory = VK_NULL_HANDLE;

    ~Native();
};

} // namespace Gpu
