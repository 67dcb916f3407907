#pragma once

#include "media/Direct3DService.h"
#include "media/ImageBuffer.h"
#include "media/ShaderResource.h"

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>

namespace Media {

class RenderTargetDirect3D;

// A GPU picture with lazily made views, at most 16384 pixels a side. Used by one thread at a
// time (its maker, or the render thread it is handed to); what it records on the context it
// records under a draw scope of its own.
class ResourceBuffer : public Resource::ShaderResource,
                       public Resource::ShaderStateResource,
                       public Direct3DInstance {
public:
    static constexpr uint32_t maxSize = 16384;
    // Names the holder in the failure of a shared texture made on first use (Media::ComResource).
    static constexpr const char* comName = "class Media::ResourceBuffer";

    ResourceBuffer(uint32_t width, uint32_t height);
    // From an image: uploaded as it is in the working format, else converted into it.
    explicit ResourceBuffer(const ImageBuffer& image);
    ~ResourceBuffer();
    ResourceBuffer(const ResourceBuffer&) = delete;
    ResourceBuffer& operator=(const ResourceBuffer&) = delete;

    static std::unique_ptr<ResourceBuffer> makeUnique(uint32_t width, uint32_t height, uint32_t format);

    void create(const ImageBuffer& image);
    // Replaces the picture with the image's: into the texture it has when size and format are the
    // image's (no new texture and no wait; draws recorded later see the new pixels, earlier ones
    // the old), else as `create` does. For frames that arrive one after another.
    void update(const ImageBuffer& image);
    void resize(uint32_t width, uint32_t height);
    void createTexture2D(const void* pixels = nullptr, uint32_t pitch = 0);
    void createShaderResourceView();
    void createRenderTargetView();
    void createUnorderedAccessView();
    void releaseViews();
    void clear(const float color[4]);
    void copyRegion(ResourceBuffer& source, uint32_t x, uint32_t y, uint32_t w, uint32_t h);
    std::unique_ptr<ResourceBuffer> clone();
    std::unique_ptr<ResourceBuffer> cloneResized(uint32_t width, uint32_t height, int32_t offsetX,
                                                 int32_t offsetY);
    void copyFromRGBA(uint32_t format, const void* pixels, uint32_t width, uint32_t height);
    // 2D drawing into the texture (working format or mask).
    std::unique_ptr<RenderTargetDirect3D> getSurface();
    // Whoever binds the texture for writing forgets its plain colour.
    void markWritten() { plainColor.reset(); }

    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t format = 0;
    std::shared_ptr<Gpu::Texture> texture;
    std::shared_ptr<Gpu::View> renderTargetView;
    std::shared_ptr<Gpu::View> shaderResourceView;
    std::shared_ptr<Gpu::View> unorderedAccessView;
    // The colour of every pixel while known (transparent when just made, else the clear colour), so
    // that 2D drawing starts from it without reading the texture back.
    std::optional<std::array<float, 4>> plainColor;

private:
    struct Explicit {};
    ResourceBuffer(uint32_t width, uint32_t height, uint32_t format, Explicit);
};

// Staging memory through which a GPU picture is read on the CPU. Used by one thread at a time.
class CpuAccessBuffer {
public:
    CpuAccessBuffer(uint32_t width, uint32_t height, uint32_t format);
    CpuAccessBuffer(const CpuAccessBuffer&) = delete;
    CpuAccessBuffer& operator=(const CpuAccessBuffer&) = delete;
    // Copies the texture in under a draw scope and waits for it after the scope.
    void copyFrom(const std::shared_ptr<Gpu::Texture>& source);
    // The rows, after copyFrom.
    const uint8_t* data() const { return readBack->data(); }
    uint32_t rowPitch() const { return readBack->pitch(); }

    std::unique_ptr<Gpu::StagingBuffer> texture; // handed to the read-back by copyFrom
    std::optional<Gpu::ReadBack> readBack;
};

// Waits for a read-back; a failed device is thrown as the system's error of `place`.
void waitForReadBack(Gpu::ReadBack& readBack, const char* place);

// The RGBA8 read-back that the preview and the movie player keep for each displayed frame;
// `mutex` guards `image` between the render thread that writes it and the UI thread that paints it.
// The render thread takes it inside its draw scope, never the other way round.
class DisplayImage : public Resource::ShaderResource,
                     public Resource::ShaderStateResource,
                     public Direct3DInstance {
public:
    DisplayImage();
    ImageBuffer image;
    std::mutex mutex;
};

} // namespace Media
