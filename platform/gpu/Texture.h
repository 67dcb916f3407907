#pragma once

#include "platform/gpu/Gpu.h"

#include <cstdint>
#include <memory>

namespace Gpu {

class Device;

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

// A 2D picture with one mip level. Owned by whoever holds it; the context keeps it alive until the
// commands that use it have run. Its access marks (in the native side) belong to the context and
// are touched only under the context's scope.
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

    // The device's side of the texture, known only inside the layer.
    struct Native;
    Native& native() const { return *native_; }

private:
    TextureDesc desc_;
    std::unique_ptr<Native> native_;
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

    struct Native;
    Native& native() const { return *native_; }

private:
    std::shared_ptr<Texture> texture_;
    ViewKind kind_;
    std::unique_ptr<Native> native_;
};

// Host-visible memory that a texture is copied into for reading on the CPU. Rows are `pitch`
// bytes apart (padded to 256 bytes, as a driver may do). Used by one thread at a time.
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
    const uint8_t* data() const { return mapped_; }
    uint8_t* data() { return mapped_; }

    struct Native;
    Native& native() const { return *native_; }

private:
    uint32_t width_, height_;
    Format format_;
    uint32_t pitch_;
    std::unique_ptr<Native> native_;
    uint8_t* mapped_ = nullptr;
};

} // namespace Gpu
