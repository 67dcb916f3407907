#pragma once

#include "platform/gpu/Gpu.h"

#include <cstdint>
#include <memory>
#include <vulkan/vulkan.h>

namespace Gpu {

class Device;

// The Vulkan format a picture format is stored in.
VkFormat vkFormatOf(Format format);

enum TextureUsage : uint32_t {
    UsageSampled = 1,
    UsageRenderTarget = 2,
    UsageStorage = 4,
};

struct TextureDesc {
    uint32_t width = 0; // pixels
    uint32_t height = 0;
    Format format = Format::Unknown;
    uint32_t usage = UsageSampled;
    uint32_t samples = 1;
};

// A 2D picture with one mip level. Every texture stays in the GENERAL layout after its first
// use, so the context only orders accesses. Owned by whoever holds it; the context keeps it
// alive until the commands that use it have run. Its access marks belong to the context.
class Texture {
public:
    Texture(Device& device, const TextureDesc& desc);
    ~Texture();
    Texture(const Texture&) = delete;
    Texture& operator=(const Texture&) = delete;

    const TextureDesc& desc() const { return desc_; }
    uint32_t width() const { return desc_.width; }
    uint32_t height() const { return desc_.height; }
    Format format() const { return desc_.format; }
    uint32_t texelWidth() const { return Gpu::texelWidth(desc_.format, desc_.width); }
    VkImage image() const { return image_; }
    VkFormat vkFormat() const;

    // Context bookkeeping: whether the layout is set, and the barrier epoch of the last read and write.
    bool ready = false;
    uint64_t readEpoch = 0;
    uint64_t writeEpoch = 0;

private:
    Device& device_;
    TextureDesc desc_;
    VkImage image_ = VK_NULL_HANDLE;
    VkDeviceMemory memory_ = VK_NULL_HANDLE;
};

enum class ViewKind { ShaderResource, RenderTarget, UnorderedAccess };

// A view of a whole texture for one use; it keeps its texture alive.
class View {
public:
    View(Device& device, std::shared_ptr<Texture> texture, ViewKind kind);
    ~View();
    View(const View&) = delete;
    View& operator=(const View&) = delete;

    ViewKind kind() const { return kind_; }
    const std::shared_ptr<Texture>& texture() const { return texture_; }
    VkImageView handle() const { return view_; }

private:
    Device& device_;
    std::shared_ptr<Texture> texture_;
    ViewKind kind_;
    VkImageView view_ = VK_NULL_HANDLE;
};

// Host-visible memory that a texture is copied into for reading on the CPU. Rows are `pitch`
// bytes apart (padded to 256 bytes, as a driver may do).
class StagingBuffer {
public:
    StagingBuffer(Device& device, uint32_t width, uint32_t height, Format format);
    ~StagingBuffer();
    StagingBuffer(const StagingBuffer&) = delete;
    StagingBuffer& operator=(const StagingBuffer&) = delete;

    uint32_t width() const { return width_; }
    uint32_t height() const { return height_; }
    Format format() const { return format_; }
    uint32_t pitch() const { return pitch_; }
    const uint8_t* data() const { return static_cast<const uint8_t*>(mapped_); }
    uint8_t* data() { return static_cast<uint8_t*>(mapped_); }
    VkBuffer handle() const { return buffer_; }

private:
    Device& device_;
    uint32_t width_, height_;
    Format format_;
    uint32_t pitch_;
    VkBuffer buffer_ = VK_NULL_HANDLE;
    VkDeviceMemory memory_ = VK_NULL_HANDLE;
    void* mapped_ = nullptr;
};

} // namespace Gpu
