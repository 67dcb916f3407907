/*
 * Gives textures, samplers, shaders and staging buffers to callers, and keeps on the native side
 * the pools that make them cheap to ask for again. `Device` forwards to `Native`, which submits to
 * the one queue, parks freed texture memory and staging buffers for reuse, and shares one Vulkan
 * sampler among equal descriptions. Each pool has its own mutex, so creation may run on several
 * threads. A process-wide list of live devices lets a shader that goes away reach every device
 * holding modules of it.
 */
#include "platform/gpu/Device.h"

#include "platform/gpu/Native.h"
#include "platform/gpu/PipelineCache.h"
#include "platform/gpu/Shader.h"

#include <algorithm>
#include <bit>
#include <iterator>
#include <vector>

namespace Gpu {

namespace {

constexpr size_t keptStagingBuffers = 4;

// The size rounded up to a sixteenth of the power of two below it, at least a page.
VkDeviceSize sizeClass(VkDeviceSize size) {
    // The step keeps the waste near a sixteenth for large blocks. For 5,000,000 bytes the power of
    // two below is 4,194,304, so the step is 262,144 and the result 5,242,880. For 40,000 bytes a
    // sixteenth would be 2,048, so the page takes over and the result is 40,960.
    const VkDeviceSize step = std::max<VkDeviceSize>(4096, std::bit_floor(size) / 16);
    return (size + step - 1) / step * step;
}

// The devices made and not yet gone, so that a shader that goes reaches every device that made a module
// of it. The mutex is held while a device is told, so that it cannot go meanwhile.
std::mutex& liveDevicesMutex() {
    static std::mutex mutex;
    return mutex;
}

// Callers hold `liveDevicesMutex` for as long as they read or change the list.
std::vector<Device::Native*>& liveDevices() {
    static std::vector<Device::Native*> devices;
    return devices;
}

VkSamplerAddressMode addressOf(AddressMode mode) {
    switch (mode) {
    case AddressMode::Border:
        return VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_BORDER;
    case AddressMode::Clamp:
        return VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE;
    case AddressMode::Wrap:
        return VK_SAMPLER_ADDRESS_MODE_REPEAT;
    case AddressMode::Mirror:
        return VK_SAMPLER_ADDRESS_MODE_MIRRORED_REPEAT;
    }
    // Reached by a value outside the enumerators; a switch without a default lets the compiler
    // warn when a mode is added.
    return VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE;
}

// These are the five fields `Native::sampler` reads to make a sampler. A new field that affects
// the sampler belongs here too, or two different descriptions would share one.
bool sameSampler(const SamplerDesc& a, const SamplerDesc& b) {
    return a.filter == b.filter && a.addressU == b.addressU && a.addressV == b.addressV &&
           a.addressW == b.addressW && a.border == b.border;
}

} // namespace

Fence::Fence(VkDevice device) : device_(device) {
    VkFenceCreateInfo info{VK_STRUCTURE_TYPE_FENCE_CREATE_INFO};
    require("vkCreateFence", [&] { return vkCreateFence(device, &info, nullptr, &fence_); });
}

// Vulkan requires that no pending submission still refers to the fence, so the owner waits before
// letting it go.
Fence::~Fence() {
    vkDestroyFence(device_, fence_, nullptr);
}

void Fence::wait() const {
    require("vkWaitForFences", [&] { return vkWaitForFences(device_, 1, &fence_, VK_TRUE, UINT64_MAX); });
}

bool Fence::waitFor(std::chrono::nanoseconds limit) const {
    // A negative limit becomes zero, which turns the wait into a poll. Cast unclamped, -1 would
    // become the largest 64-bit number and wait without end.
    const auto nanoseconds = static_cast<uint64_t>(std::max<int64_t>(limit.count(), 0));
    const VkResult result =
        run("vkWaitForFences", [&] { return vkWaitForFences(device_, 1, &fence_, VK_TRUE, nanoseconds); });
    // Running out of time is an answer here, not a failure, so it is sorted out before `check`
    // sees the result.
    if (result == VK_TIMEOUT)
        return false;
    check(result, "vkWaitForFences");
    return true;
}

bool Fence::signaled() const {
    const VkResult result = run("vkGetFenceStatus", [&] { return vkGetFenceStatus(device_, fence_); });
    if (result == VK_NOT_READY)
        return false;
    check(result, "vkGetFenceStatus");
    return true;
}

// The result is dropped because nothing may be thrown from here. The wait also ends when the
// device is lost, so a return does not prove that the work was done.
void Fence::waitQuietly() const noexcept {
    vkWaitForFences(device_, 1, &fence_, VK_TRUE, UINT64_MAX);
}

// Vulkan ignores null handles in both calls, so a buffer that `importHostMemory` gave up on
// halfway can go through here as well.
HostBuffer::~HostBuffer() {
    vkDestroyBuffer(device, buffer, nullptr);
    vkFreeMemory(device, memory, nullptr);
}

void Device::Native::submit(VkCommandBuffer commands, VkFence fence) {
    VkCommandBufferSubmitInfo buffer{VK_STRUCTURE_TYPE_COMMAND_BUFFER_SUBMIT_INFO};
    buffer.commandBuffer = commands;
    VkSubmitInfo2 info{VK_STRUCTURE_TYPE_SUBMIT_INFO_2};
    info.commandBufferInfoCount = 1;
    info.pCommandBufferInfos = &buffer;
    // Vulkan leaves it to the caller to keep two threads off one queue. The lock covers just the
    // submission, not the filling of the structures.
    std::lock_guard lock(queueMutex);
    require("vkQueueSubmit2", [&] { return vkQueueSubmit2(queue, 1, &info, fence); });
}

uint32_t Device::Native::memoryType(const VkMemoryRequirements& requirements,
                                    VkMemoryPropertyFlags flags) const {
    // Bit i of `memoryTypeBits` allows type i: with 0b1010 only types 1 and 3 are considered. The
    // first allowed type that has at least the wanted flags wins, and Vulkan orders the types so
    // that an earlier match is the better one.
    for (uint32_t i = 0; i < memory.memoryTypeCount; ++i) {
        if ((requirements.memoryTypeBits & (1u << i)) &&
            (memory.memoryTypes[i].propertyFlags & flags) == flags)
            return i;
    }
    throw Failure("vkAllocateMemory", VK_ERROR_OUT_OF_DEVICE_MEMORY, "no memory type");
}

VkDeviceMemory Device::Native::allocate(const VkMemoryRequirements& requirements,
                                        VkMemoryPropertyFlags flags) {
    VkMemoryAllocateInfo info{VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO};
    info.allocationSize = requirements.size;
    info.memoryTypeIndex = memoryType(requirements, flags);
    VkDeviceMemory allocated = VK_NULL_HANDLE;
    require("vkAllocateMemory", [&] { return vkAllocateMemory(device, &info, nullptr, &allocated); });
    return allocated;
}

// `type` and `size` are results. The caller keeps them with the block and hands them back to
// `releaseTextureMemory`, since they are what a later request is matched by.
VkDeviceMemory Device::Native::allocateTextureMemory(const VkMemoryRequirements& requirements, uint32_t& type,
                                                     VkDeviceSize& size) {
    type = memoryType(requirements, VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT);
    // Rounding lets pictures of slightly different sizes use each other's blocks; the search below
    // can then ask for an exact match.
    size = sizeClass(requirements.size);
    {
        std::lock_guard lock(textureMemoryMutex);
        // The newest first: the older ones are on their way out.
        for (auto it = freeTextureMemory.rbegin(); it != freeTextureMemory.rend(); ++it) {
            if (it->size != size || it->type != type)
                continue;
            const VkDeviceMemory reused = it->memory;
            freeTextureBytes -= it->size;
            // A reverse iterator's `base` points one past its element, hence the step. For the
            // last of three blocks, `it.base()` is index 3 and `std::next(it).base()` is index 2,
            // the block itself.
            freeTextureMemory.erase(std::next(it).base());
            return reused;
        }
    }
    // The new block is made at the full class size, because it will later be offered to any
    // request of that class. The flags must stay those used for `type` above, so that both lookups
    // pick the same memory type.
    VkMemoryRequirements rounded = requirements;
    rounded.size = size;
    return allocate(rounded, VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT);
}

// The device must be done with the block: it may be freed here or handed to another texture at
// once.
void Device::Native::releaseTextureMemory(VkDeviceMemory block, VkDeviceSize size, uint32_t type) noexcept {
    // Enough for the frames, masks and per-object pictures of a few 4K frames in flight.
    constexpr VkDeviceSize kKeptBytes = VkDeviceSize(512) << 20;
    // About what a few busy objects let go: a block older than that was made for a size that has passed.
    constexpr uint64_t kKeptReleases = 64;
    std::vector<VkDeviceMemory> gone;
    {
        std::lock_guard lock(textureMemoryMutex);
        // The count of releases serves as the clock by which blocks age, so nothing grows old
        // while no texture is let go.
        const uint64_t now = ++textureReleases;
        freeTextureMemory.push_back({block, size, type, now});
        freeTextureBytes += size;
        // Blocks are appended in release order, so the oldest stand in front and eviction can stop
        // at the first one worth keeping. A block released as number 10 goes at release 75, when
        // 10 + 64 first falls below the count. A single block over the byte limit evicts
        // everything, itself included.
        auto kept = freeTextureMemory.begin();
        for (; kept != freeTextureMemory.end() &&
               (freeTextureBytes > kKeptBytes || kept->released + kKeptReleases < now);
             ++kept) {
            gone.push_back(kept->memory);
            freeTextureBytes -= kept->size;
        }
        freeTextureMemory.erase(freeTextureMemory.begin(), kept);
    }
    // Freed after the lock is dropped, so that other threads need not wait for the driver.
    for (const VkDeviceMemory memory : gone)
        vkFreeMemory(device, memory, nullptr);
}

std::unique_ptr<HostBuffer> Device::Native::importHostMemory(void* pointer, size_t size) {
    // A zero alignment means that import is unavailable and `hostPointerProperties` may be null.
    // Otherwise Vulkan wants pointer and size to be multiples of the alignment, which is left to
    // the caller.
    if (!hostImportAlignment || size == 0)
        return nullptr;
    const auto type = VK_EXTERNAL_MEMORY_HANDLE_TYPE_HOST_ALLOCATION_BIT_EXT;
    VkMemoryHostPointerPropertiesEXT properties{VK_STRUCTURE_TYPE_MEMORY_HOST_POINTER_PROPERTIES_EXT};
    if (hostPointerProperties(device, type, pointer, &properties) != VK_SUCCESS)
        return nullptr;
    auto host = std::make_unique<HostBuffer>(device);
    VkExternalMemoryBufferCreateInfo external{VK_STRUCTURE_TYPE_EXTERNAL_MEMORY_BUFFER_CREATE_INFO};
    external.handleTypes = type;
    VkBufferCreateInfo create{VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO};
    create.pNext = &external;
    create.size = size;
    create.usage = VK_BUFFER_USAGE_TRANSFER_DST_BIT;
    if (vkCreateBuffer(device, &create, nullptr, &host->buffer) != VK_SUCCESS)
        return nullptr;
    VkMemoryRequirements requirements;
    vkGetBufferMemoryRequirements(device, host->buffer, &requirements);
    // The type must suit both the host pointer and the buffer. The loop tries the first such type
    // and gives up if it fails; on each early return `host` destroys what was made so far.
    const uint32_t types = properties.memoryTypeBits & requirements.memoryTypeBits;
    for (uint32_t i = 0; i < memory.memoryTypeCount; ++i) {
        if (!(types & (1u << i)))
            continue;
        VkImportMemoryHostPointerInfoEXT import{VK_STRUCTURE_TYPE_IMPORT_MEMORY_HOST_POINTER_INFO_EXT};
        import.handleType = type;
        import.pHostPointer = pointer;
        VkMemoryAllocateInfo allocation{VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO};
        allocation.pNext = &import;
        allocation.allocationSize = size;
        allocation.memoryTypeIndex = i;
        // Memory that cannot be imported is read through staging memory instead.
        if (vkAllocateMemory(device, &allocation, nullptr, &host->memory) != VK_SUCCESS)
            return nullptr;
        if (vkBindBufferMemory(device, host->buffer, host->memory, 0) != VK_SUCCESS)
            return nullptr;
        return host;
    }
    return nullptr;
}

void Device::Native::enlist() {
    std::lock_guard lock(liveDevicesMutex());
    liveDevices().push_back(this);
}

void Device::Native::delist() noexcept {
    std::lock_guard lock(liveDevicesMutex());
    // Does nothing when the device was never enlisted, as after a constructor that failed early.
    std::erase(liveDevices(), this);
}

void Device::Native::forgetShader(uint64_t id) noexcept {
    // Held across the whole round, so `delist` blocks until no device is being told. The order is
    // this mutex first, then a device's `shaderMutex`.
    std::lock_guard lock(liveDevicesMutex());
    for (Native* device : liveDevices())
        device->forgetOwnShader(id);
}

void Device::Native::forgetOwnShader(uint64_t id) noexcept {
    // Cannot be null here: a device enlists after making its pipeline cache and delists before
    // dropping it.
    pipelines->forget(id);
    std::lock_guard lock(shaderMutex);
    const auto found = shaderModules.find(id);
    if (found == shaderModules.end())
        return;
    destroyModules(found->second);
    shaderModules.erase(found);
}

VkSampler Device::Native::sampler(const SamplerDesc& desc) {
    // Held through the creation too, so that two threads asking for the same sampler do not both
    // make one.
    std::lock_guard lock(samplerMutex);
    for (const auto& [kind, made] : samplers)
        if (sameSampler(kind, desc))
            return made;
    VkSamplerCreateInfo info{VK_STRUCTURE_TYPE_SAMPLER_CREATE_INFO};
    const VkFilter filter = desc.filter == Filter::Linear ? VK_FILTER_LINEAR : VK_FILTER_NEAREST;
    info.magFilter = info.minFilter = filter;
    info.mipmapMode =
        desc.filter == Filter::Linear ? VK_SAMPLER_MIPMAP_MODE_LINEAR : VK_SAMPLER_MIPMAP_MODE_NEAREST;
    info.addressModeU = addressOf(desc.addressU);
    info.addressModeV = addressOf(desc.addressV);
    info.addressModeW = addressOf(desc.addressW);
    info.borderColor = desc.border == BorderColor::OpaqueWhite ? VK_BORDER_COLOR_FLOAT_OPAQUE_WHITE
                                                               : VK_BORDER_COLOR_FLOAT_TRANSPARENT_BLACK;
    // With the minimum left at zero as well, sampling stays on the base level.
    info.maxLod = 0;
    VkSampler made = VK_NULL_HANDLE;
    require("vkCreateSampler", [&] { return vkCreateSampler(device, &info, nullptr, &made); });
    samplers.emplace_back(desc, made);
    return made;
}

// Vulkan handles mean nothing on another device, so a mix-up is thrown under the caller's name
// before it reaches the driver.
void Device::Native::checkOwner(const Texture& texture, const char* call) const {
    if (texture.native().owner != this)
        throw Failure(call, resultInvalid, "a picture of another device");
}

std::unique_ptr<StagingBuffer> Device::Native::reuseStaging(uint32_t width, uint32_t height, Format format) {
    std::lock_guard lock(stagingMutex);
    for (auto it = stagingPool.begin(); it != stagingPool.end(); ++it) {
        auto& candidate = **it;
        if (candidate.width() == width && candidate.height() == height && candidate.format() == format) {
            auto buffer = std::move(*it);
            stagingPool.erase(it);
            return buffer;
        }
    }
    return nullptr;
}

void Device::Native::recycle(std::unique_ptr<StagingBuffer> buffer) {
    std::lock_guard lock(stagingMutex);
    // The newest goes in front, where `reuseStaging` looks first, so the fifth buffer pushes out
    // the one that has lain unused longest.
    stagingPool.insert(stagingPool.begin(), std::move(buffer));
    if (stagingPool.size() > keptStagingBuffers)
        stagingPool.pop_back();
}

// `info_` is copied from the native side, which works because `native_` is declared before it and
// so is initialised first.
Device::Device() : native_(std::make_unique<Native>()), info_(native_->info) {
}

// Defined here because `Native` is an incomplete type for those who include only the header.
Device::~Device() = default;

bool Device::textureSupported(Format format) const {
    if (format == Format::Unknown)
        return false;
    VkFormatProperties properties;
    vkGetPhysicalDeviceFormatProperties(native_->physical, vkFormatOf(format), &properties);
    // Answers for sampling alone; it says nothing of rendering to the format or storing into it.
    return (properties.optimalTilingFeatures & VK_FORMAT_FEATURE_SAMPLED_IMAGE_BIT) != 0;
}

size_t Device::hostImportAlignment() const {
    return native_->hostImportAlignment;
}

size_t Device::cachedPipelines() const {
    return native_->pipelines->size();
}

std::shared_ptr<Texture> Device::createTexture(const TextureDesc& desc) {
    return std::make_shared<Texture>(*this, desc);
}

std::shared_ptr<Texture> Device::createTexture(const TextureDesc& desc, const void* pixels, uint32_t pitch,
                                               const std::function<void()>& bandDone) {
    auto texture = std::make_shared<Texture>(*this, desc);
    upload(*texture, pixels, pitch, bandDone);
    return texture;
}

std::shared_ptr<View> Device::createView(const std::shared_ptr<Texture>& texture, ViewKind kind) {
    return std::make_shared<View>(*this, texture, kind);
}

std::unique_ptr<StagingBuffer> Device::createStagingBuffer(uint32_t width, uint32_t height, Format format) {
    if (auto reused = native_->reuseStaging(width, height, format))
        return reused;
    return std::make_unique<StagingBuffer>(*this, width, height, format);
}

std::shared_ptr<Sampler> Device::createSampler(const SamplerDesc& desc) {
    // The returned handle is dropped on purpose. Making the sampler now brings a failure out here,
    // and later lookups with an equal description find it ready.
    native_->sampler(desc);
    return std::make_shared<Sampler>(desc);
}

std::shared_ptr<ShaderModule> Device::createShader(ShaderStage stage, std::span<const uint32_t> spirv) {
    return std::make_shared<ShaderModule>(*this, stage, spirv);
}

} // namespace Gpu
