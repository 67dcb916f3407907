#pragma once

#include "media/Direct3DService.h"
#include "media/ImageBuffer.h"
#include "media/RenderBufferPtr.h"
#include "media/ResourceBuffer.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace Media {

class DisplayImage;

// A picture on its way from a render buffer into an image: started on the render thread, waited
// for later by any one thread, so that playback and export draw the next frame meanwhile.
class ImageReadBack {
public:
    // Makes the image handed out from the rows read back into staging memory, on the waiting thread.
    using Finish = std::function<std::shared_ptr<ImageBuffer>(const Gpu::ReadBack&)>;

    ImageReadBack(std::shared_ptr<ImageBuffer> image, Gpu::ReadBack readBack, const char* place,
                  Finish finish = {});
    // Waits for the device; the image, or the system's error when the device failed. Once.
    std::shared_ptr<ImageBuffer> wait();

private:
    std::shared_ptr<ImageBuffer> image_;
    Gpu::ReadBack readBack_;
    const char* place_;
    Finish finish_;
};

// A camera light of the frame, stored as the light effects wrote it.
using LightRecord = std::array<std::byte, 48>;

// The picture a frame is drawn into, with the auxiliary pictures of 3D drawing. Used by one
// render thread at a time; what it records on the context it records under a draw scope.
class RenderBuffer : public Direct3DInstance {
public:
    RenderBuffer() = default;
    ~RenderBuffer();
    RenderBuffer(const RenderBuffer&) = delete;
    RenderBuffer& operator=(const RenderBuffer&) = delete;

    void createTexture2D(uint32_t width, uint32_t height);
    void createRenderTargetView();
    const std::shared_ptr<Gpu::View>& createShaderResourceView();
    const std::shared_ptr<Gpu::View>& createUnorderedAccessView();
    void releaseViews();
    std::unique_ptr<ResourceBuffer> toResourceBuffer(bool keepAlpha);

    // The colour (premultiplied) every pixel holds when the picture was made by clearing it to one
    // colour, so that drawing it needs no texture fetch. Making views or binding the picture as a target
    // drops it; a writer that bypasses both drops it itself.
    const std::optional<std::array<float, 4>>& oneColour() const { return oneColour_; }
    // Kept as the picture's format stores the colour.
    void markOneColour(const std::array<float, 4>& rgba);
    // The same mark on a picture not cleared yet: the clear is recorded when its pixels are first read or
    // written (a view made, a read-back, the mark dropped), so that a picture drawn only through its mark
    // is never filled.
    void markOneColourUncleared(const std::array<float, 4>& rgba);
    bool clearPending() const { return pendingClear_.has_value(); }
    // Records the clear that markOneColourUncleared put off, if any; a reader of `texture` itself calls it.
    void settleClear();
    // Writers call it before writing: the pixels become those of the clear first.
    void dropOneColour() {
        settleClear();
        oneColour_.reset();
    }
    // Counts the marks, so that a caller can tell whether a mark it sees was set since it last looked.
    uint64_t oneColourMarks() const { return oneColourMarks_; }

    ResourceBuffer& getDepthBuffer();
    ResourceBuffer& getTransparentBuffer();
    ResourceBuffer& getTransparentDepthBuffer();
    ResourceBuffer& getNormalBuffer();
    ResourceBuffer& getNormalTransparentBuffer();
    ResourceBuffer& getShadowBuffer(size_t index);

    // Rows of width x 4 bytes, tightly packed; the buffer must be RGBA8 or BGRA8.
    void copyToRGBA(uint8_t* destination);

    static void readToImageBuffer(DisplayImage& display, RenderBuffer& buffer);
    std::shared_ptr<ImageBuffer> readImageBuffer();
    std::shared_ptr<ImageBuffer> readImage(uint32_t format, bool straightAlpha);
    std::shared_ptr<ImageBuffer> readImageBufferYUY2();
    // The same read-backs, waited for later.
    ImageReadBack startReadImageBuffer();
    ImageReadBack startReadImage(uint32_t format, bool straightAlpha);
    // The picture a conversion pass before a read-back draws into, in the format and size given; kept
    // from one read-back to the next, as making a picture each frame costs a CPU rasterizer more than
    // the pass itself. The device reads it back before a later pass writes it.
    RenderBuffer& conversionTarget(uint32_t format, uint32_t width, uint32_t height);

    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t format = 0;
    SampleDesc sampleDesc;
    std::shared_ptr<Gpu::Texture> texture;
    std::shared_ptr<Gpu::View> renderTargetView;
    std::shared_ptr<Gpu::View> shaderResourceView;
    std::shared_ptr<Gpu::View> unorderedAccessView;
    std::unique_ptr<ResourceBuffer> depthBuffer;
    std::unique_ptr<ResourceBuffer> transparentBuffer;
    std::unique_ptr<ResourceBuffer> transparentDepthBuffer;
    std::unique_ptr<ResourceBuffer> normalBuffer;
    std::unique_ptr<ResourceBuffer> normalTransparentBuffer;
    std::vector<LightRecord> lights;
    std::vector<std::unique_ptr<ResourceBuffer>> shadowBuffers;

private:
    std::unique_ptr<RenderBuffer> conversion_;
    std::optional<std::array<float, 4>> oneColour_;
    std::optional<std::array<float, 4>> pendingClear_; // as given, not rounded
    uint64_t oneColourMarks_ = 0;

    ImageReadBack startReadStaged(ImageReadBack::Finish finish);
    ResourceBuffer& auxiliary(std::unique_ptr<ResourceBuffer>& slot, uint32_t format, const float clear[4],
                              bool throughUnorderedAccess);
};

} // namespace Media
