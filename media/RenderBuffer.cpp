/*
 * Manages a drawable GPU texture with its views and side buffers, and brings its picture back to
 * host memory. A clear can be put off: markOneColourUncleared() records it, and settleClear()
 * carries it out before the texture is sampled, copied or read. Reads can be split in two: a start
 * method records the copy and returns an ImageReadBack, whose wait() blocks and hands over the
 * image. startReadImage() chooses the conversion for the requested format and may draw into
 * conversion_, a second RenderBuffer kept for later reads.
 */
#include "media/RenderBuffer.h"

#include "core/Error.h"
#include "media/Dxgi.h"
#include "media/GpuError.h"
#include "media/ResourceConvert.h"
#include "media/ShaderList.h"

#include <algorithm>
#include <cassert>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <stdexcept>
#include <utility>

namespace Media {

namespace {

// Nothing to stage, as a staging texture of no size cannot be made.
void requireStageable(const std::shared_ptr<Gpu::Texture>& texture) {
    // The start methods dereference the texture right afterwards, so a buffer without one has to
    // be refused here.
    if (!texture)
        throw System::Error::fromErrno("Direct3DService::Get().device->CreateTexture2D",
                                       "Media::CpuAccessBuffer::CpuAccessBuffer", EINVAL);
}

// Reads a picture of the device into a staging copy, which is released on every way out.
std::unique_ptr<CpuAccessBuffer> stagedRead(const std::shared_ptr<Gpu::Texture>& texture, uint32_t width,
                                            uint32_t height, uint32_t format) {
    auto staging = std::make_unique<CpuAccessBuffer>(width, height, format);
    staging->copyFrom(texture);
    return staging;
}

// Row pitch of read-back images: whole rows rounded up to 32 bytes, as the image buffers keep them.
uint32_t readPitch(const Gpu::Texture& texture) {
    const uint32_t rowBytes = texture.texelWidth() * Gpu::formatInfo(texture.format()).bytesPerTexel;
    // Five texels of 4 bytes make 20 bytes, rounded up to 32; a row of 32 bytes stays 32.
    return (rowBytes + 31) & ~31u;
}

Shader::ShaderList& shaderList() {
    auto* list = Resource::sharedShaderLists().shaderList;
    if (!list)
        throw std::runtime_error("singleton instance not created.");
    return *list;
}

// The nearest half-precision value, ties to even; out of range becomes infinite as a conversion makes it.
float roundToHalf(float value) {
    if (!std::isfinite(value) || value == 0.0f)
        return value;
    const float magnitude = std::fabs(value);
    // 65520 lies midway between 65504, the largest finite half, and 65536; the tie goes to
    // infinity.
    if (magnitude >= 65520.0f)
        return std::copysign(INFINITY, value);
    int exponent = 0;
    // frexp splits the magnitude into a part in [0.5, 1) times 2^exponent. For 0.1 the exponent is
    // -3 and the step 2^-14, so 1638.4 steps round to 1638, which is about 0.099976.
    std::frexp(magnitude, &exponent);
    // 11 significant bits, down to the step of the smallest subnormal.
    const float step = std::ldexp(1.0f, std::max(exponent - 11, -24));
    // The tie rule relies on the default rounding mode; copysign keeps the sign even when a tiny
    // value rounds to zero.
    return std::copysign(std::nearbyint(magnitude / step) * step, value);
}

} // namespace

RenderBuffer::~RenderBuffer() {
    // Releases in a fixed order rather than by member declaration: the conversion target, this
    // texture with its views, then the side buffers.
    conversion_.reset();
    releaseViews();
    shadowBuffers.clear();
    lights.clear();
    normalTransparentBuffer.reset();
    normalBuffer.reset();
    transparentDepthBuffer.reset();
    transparentBuffer.reset();
    depthBuffer.reset();
}

void RenderBuffer::markOneColour(const std::array<float, 4>& rgba) {
    // Made by a clear of its own: one put off before it would only be drawn over.
    pendingClear_.reset();
    oneColour_ = rgba;
    // A half-float texture cannot hold every float, so the record takes the rounded values that
    // the texture has after the clear.
    if (format == Dxgi::R16G16B16A16_FLOAT)
        for (float& component : *oneColour_)
            component = roundToHalf(component);
    ++oneColourMarks_;
}

void RenderBuffer::markOneColourUncleared(const std::array<float, 4>& rgba) {
    // Has to come first, since markOneColour() discards a pending clear. The pending colour stays
    // unrounded; writing it to the texture rounds it.
    markOneColour(rgba);
    pendingClear_ = rgba;
}

void RenderBuffer::settleClear() {
    if (!pendingClear_)
        return;
    const std::array<float, 4> rgba = *pendingClear_;
    pendingClear_.reset();
    // Made here and not with createRenderTargetView(), which calls dropOneColour(), although the
    // texture still has one colour after this clear.
    if (!renderTargetView)
        renderTargetView =
            gpuCall("Direct3D.device->CreateRenderTargetView", "Media::RenderBuffer::settleClear",
                    [&] { return service->device->createView(texture, Gpu::ViewKind::RenderTarget); });
    Direct3DService::DrawScope scope(*service);
    service->context->clearRenderTarget(*renderTargetView, rgba.data());
}

void RenderBuffer::createTexture2D(uint32_t width, uint32_t height) {
    // An unchanged size keeps the texture, its contents and its views. The format is not compared,
    // so it must be set before the first call and left alone afterwards.
    if (width == this->width && height == this->height)
        return;
    this->width = width;
    this->height = height;
    releaseViews();
    uint32_t usage = Gpu::UsageRenderTarget;
    // A multisampled texture gets no sampling or storage use; toResourceBuffer() and
    // readToImageBuffer() resolve it instead.
    if (sampleDesc.count == 1)
        usage |= Gpu::UsageSampled;
    if (sampleDesc.count == 1 && format == service->pixelFormat)
        usage |= Gpu::UsageStorage;
    const Gpu::TextureDesc desc{width, height, Dxgi::toGpu(format), usage, sampleDesc.count};
    texture = gpuCall("Direct3D.device->CreateTexture2D", "Media::RenderBuffer::createTexture2D",
                      [&] { return service->device->createTexture(desc); });
}

void RenderBuffer::createRenderTargetView() {
    dropOneColour();
    renderTargetView.reset();
    renderTargetView =
        gpuCall("Direct3D.device->CreateRenderTargetView", "Media::RenderBuffer::createRenderTargetView",
                [&] { return service->device->createView(texture, Gpu::ViewKind::RenderTarget); });
}

const std::shared_ptr<Gpu::View>& RenderBuffer::createShaderResourceView() {
    // Samplers must find the colour in the texture, so a pending clear runs now, even when the
    // view already exists.
    settleClear();
    if (!shaderResourceView)
        shaderResourceView = gpuCall(
            "Direct3D.device->CreateShaderResourceView", "Media::RenderBuffer::createShaderResourceView",
            [&] { return service->device->createView(texture, Gpu::ViewKind::ShaderResource); });
    return shaderResourceView;
}

const std::shared_ptr<Gpu::View>& RenderBuffer::createUnorderedAccessView() {
    // Runs on every call, cached view or not, because a shader may write through the view each
    // time.
    dropOneColour();
    if (!unorderedAccessView)
        unorderedAccessView = gpuCall(
            "Direct3D.device->CreateUnorderedAccessView", "Media::RenderBuffer::createUnorderedAccessView",
            [&] { return service->device->createView(texture, Gpu::ViewKind::UnorderedAccess); });
    return unorderedAccessView;
}

void RenderBuffer::releaseViews() {
    // The texture goes: a clear put off has nothing left to fill.
    pendingClear_.reset();
    dropOneColour();
    unorderedAccessView.reset();
    shaderResourceView.reset();
    renderTargetView.reset();
    texture.reset();
}

std::unique_ptr<ResourceBuffer> RenderBuffer::toResourceBuffer(bool keepAlpha) {
    settleClear();
    auto copy = std::make_unique<ResourceBuffer>(width, height);
    Direct3DService::DrawScope scope(*service);
    // A resolve copies alpha too, so keepAlpha counts only for a single-sampled buffer.
    if (sampleDesc.count != 1) {
        service->context->resolve(copy->texture, texture);
    } else if (keepAlpha) {
        service->context->copyTexture(copy->texture, texture);
    } else {
        shaderList().copyOpaque.drawRenderBufferToResourceBuffer(*copy, *this);
    }
    return copy;
}

// The first call creates the side buffer at the current size and clears it; later calls return it
// with whatever has been drawn since. createTexture2D() must have set the size before.
ResourceBuffer& RenderBuffer::auxiliary(std::unique_ptr<ResourceBuffer>& slot, uint32_t format,
                                        const float clear[4], bool throughUnorderedAccess) {
    if (slot)
        return *slot;
    slot = ResourceBuffer::makeUnique(width, height, format);
    if (throughUnorderedAccess) {
        slot->createUnorderedAccessView();
        Direct3DService::DrawScope scope(*service);
        service->context->clearUnorderedAccess(*slot->unorderedAccessView, clear);
    } else {
        slot->clear(clear);
    }
    return *slot;
}

ResourceBuffer& RenderBuffer::getDepthBuffer() {
    const float zero[4] = {0, 0, 0, 0};
    return auxiliary(depthBuffer, Dxgi::R32_FLOAT, zero, true);
}

ResourceBuffer& RenderBuffer::getTransparentBuffer() {
    const float zero[4] = {0, 0, 0, 0};
    return auxiliary(transparentBuffer, format, zero, false);
}

ResourceBuffer& RenderBuffer::getTransparentDepthBuffer() {
    const float zero[4] = {0, 0, 0, 0};
    return auxiliary(transparentDepthBuffer, Dxgi::R32_FLOAT, zero, true);
}

ResourceBuffer& RenderBuffer::getNormalBuffer() {
    // A pixel that nothing was drawn to keeps -1 in its fourth component.
    const float nothing[4] = {0, 0, 0, -1};
    return auxiliary(normalBuffer, Dxgi::R16G16B16A16_FLOAT, nothing, false);
}

ResourceBuffer& RenderBuffer::getNormalTransparentBuffer() {
    const float nothing[4] = {0, 0, 0, -1};
    return auxiliary(normalTransparentBuffer, Dxgi::R16G16B16A16_FLOAT, nothing, false);
}

ResourceBuffer& RenderBuffer::getShadowBuffer(size_t index) {
    // The slots must exist beforehand: nothing is appended here, and an empty slot is filled on
    // its first request.
    if (index >= shadowBuffers.size())
        throw std::out_of_range("invalid vector subscript");
    auto& slot = shadowBuffers[index];
    if (slot)
        return *slot;
    slot =
        ResourceBuffer::makeUnique(service->shadowBufferSize, service->shadowBufferSize, Dxgi::R32G32_FLOAT);
    slot->createUnorderedAccessView();
    const float far[4] = {1, 1, 1, 1};
    Direct3DService::DrawScope scope(*service);
    service->context->clearUnorderedAccess(*slot->unorderedAccessView, far);
    return *slot;
}

// `destination` needs width * height * 4 bytes. The bytes keep the buffer's own channel order, so
// a B8G8R8A8 buffer yields blue first.
void RenderBuffer::copyToRGBA(uint8_t* destination) {
    if (format != Dxgi::R8G8B8A8_UNORM && format != Dxgi::B8G8R8A8_UNORM)
        throw System::Error::withNote("Media::RenderBuffer::copyToRGBA", "invalid pixel format.");
    settleClear();
    auto staging = stagedRead(texture, width, height, format);
    // Row by row, as the staging rows may be padded while the destination rows are not.
    for (uint32_t y = 0; y < height; ++y)
        std::memcpy(destination + size_t(y) * width * 4, staging->data() + size_t(y) * staging->rowPitch(),
                    size_t(width) * 4);
}

void RenderBuffer::readToImageBuffer(DisplayImage& display, RenderBuffer& buffer) {
    constexpr const char* place = "Media::RenderBuffer::readToImageBuffer";
    auto& service = *buffer.service;
    // Declared outside the lambda and locked inside it: the display stays available while the pass
    // is recorded, yet the lock lasts through waitForReadBack(), when the device may still be
    // writing into the image.
    std::unique_lock lock(display.mutex, std::defer_lock);
    buffer.settleClear();
    auto readBack = [&] {
        Direct3DService::DrawScope scope(service);
        std::unique_ptr<ResourceBuffer> resolved;
        std::shared_ptr<Gpu::View> view;
        // A multisampled texture lacks the sampling use, so the shader reads a resolved copy.
        if (buffer.sampleDesc.count != 1) {
            resolved = buffer.toResourceBuffer(true);
            resolved->createShaderResourceView();
            view = resolved->shaderResourceView;
        } else {
            view = buffer.createShaderResourceView();
        }
        RenderBuffer rgba;
        rgba.format = Dxgi::R8G8B8A8_UNORM;
        rgba.createTexture2D(buffer.width, buffer.height);
        shaderList().copy.drawViewToRenderBuffer(rgba, view);

        // The device writes the rows straight into the display image, which is the UI's again only
        // once they are there.
        lock.lock();
        auto& image = display.image;
        image.format = Dxgi::R8G8B8A8_UNORM;
        const uint32_t pitch = readPitch(*rgba.texture);
        image.resize(buffer.width, buffer.height, pitch);
        return gpuCall("Direct3DService::Get().context->Map", place, [&] {
            return service.context->startReadBack(rgba.texture, image.data.data(), pitch);
        });
    }();
    waitForReadBack(readBack, place);
}

ImageReadBack::ImageReadBack(std::shared_ptr<ImageBuffer> image, Gpu::ReadBack readBack, const char* place,
                             Finish finish)
    : image_(std::move(image)), readBack_(std::move(readBack)), place_(place), finish_(std::move(finish)) {
}

std::shared_ptr<ImageBuffer> ImageReadBack::wait() {
    waitForReadBack(readBack_, place_);
    // The result can be taken once: finish_ is emptied or image_ moved out, so a second call
    // returns null.
    if (finish_)
        return std::exchange(finish_, {})(readBack_);
    return std::move(image_);
}

ImageReadBack RenderBuffer::startReadImageBuffer() {
    constexpr const char* place = "Media::RenderBuffer::readImageBuffer";
    requireStageable(texture);
    // The scope first: taking it frees the memory of finished read-backs, which the image may reuse.
    Direct3DService::DrawScope scope(*service);
    settleClear();
    const uint32_t pitch = readPitch(*texture);
    auto image = ImageBuffer::reused(format, width, height, pitch);
    auto readBack = gpuCall("Direct3DService::Get().context->Map", place, [&] {
        // The device writes straight into the image's memory, so ImageReadBack keeps the image
        // until wait().
        return service->context->startReadBack(texture, image->data.data(), pitch);
    });
    return ImageReadBack(std::move(image), std::move(readBack), place);
}

// The rows go to the device's own staging memory, which stays mapped and is reused, instead of fresh
// host memory each frame.
ImageReadBack RenderBuffer::startReadStaged(ImageReadBack::Finish finish) {
    constexpr const char* place = "Media::RenderBuffer::readImageBuffer";
    requireStageable(texture);
    Direct3DService::DrawScope scope(*service);
    settleClear();
    auto readBack = gpuCall("Direct3DService::Get().context->Map", place, [&] {
        auto staging = service->device->createStagingBuffer(width, height, texture->format());
        return service->context->startReadBack(texture, std::move(staging));
    });
    // No image exists yet; `finish` builds it from the staged rows during wait().
    return ImageReadBack(nullptr, std::move(readBack), place, std::move(finish));
}

std::shared_ptr<ImageBuffer> RenderBuffer::readImageBuffer() {
    return startReadImageBuffer().wait();
}

// Picks the route by requested format: ResourceConvert for YUY2, 16-bit SNORM and usually 24-bit
// DIB, host packing for DIB from half floats on a CPU rasterizer, and a shader pass for the rest.
// straightAlpha matters only for the 8-bit formats with alpha.
ImageReadBack RenderBuffer::startReadImage(uint32_t requested, bool straightAlpha) {
    settleClear();
    if (requested == Dxgi::YUY2 || requested == Dxgi::R16G16B16A16_SNORM)
        return ResourceConvert().startConvert(*this, requested);
    // A CPU rasterizer runs a conversion pass slower than the host converts the working format's
    // rows read back as they are.
    if (requested == Dxgi::DIB_B8G8R8 && format == Dxgi::R16G16B16A16_FLOAT &&
        service->device->info().cpuRasterizer)
        return startReadStaged([width = width, height = height](const Gpu::ReadBack& halves) {
            // Runs inside wait(), when the buffer may have another size, which is why width and
            // height are captured by value.
            auto image = ImageBuffer::reused(Dxgi::DIB_B8G8R8, width, height, dibStride(24, width));
            image->packDib24(halves.data(), halves.pitch());
            return image;
        });
    if (requested == Dxgi::DIB_B8G8R8)
        return ResourceConvert().startDib24(*this);
    auto& list = shaderList();
    Media::PixelShader* shader = &list.copy;
    if (requested == Dxgi::B8G8R8X8_UNORM)
        shader = &list.copyOpaque;
    else if (requested == Dxgi::B8G8R8A8_UNORM || requested == Dxgi::R8G8B8A8_UNORM)
        shader = straightAlpha ? &list.unpremultiply : &list.clampPremultiplied;
    RenderBuffer& converted = conversionTarget(requested, width, height);
    Direct3DService::DrawScope scope(*service);
    shader->drawViewToRenderBuffer(converted, createShaderResourceView());
    // Reads the converted buffer and not this one. conversion_ stays allocated, so a following
    // read of the same size and format reuses its texture.
    return converted.startReadImageBuffer();
}

RenderBuffer& RenderBuffer::conversionTarget(uint32_t targetFormat, uint32_t targetWidth,
                                             uint32_t targetHeight) {
    // createTexture2D() would keep a texture of equal size whatever its format, so another format
    // needs a fresh buffer. That ends the life of the one returned earlier.
    if (!conversion_ || conversion_->format != targetFormat) {
        conversion_ = std::make_unique<RenderBuffer>();
        conversion_->format = targetFormat;
    }
    conversion_->createTexture2D(targetWidth, targetHeight);
    return *conversion_;
}

std::shared_ptr<ImageBuffer> RenderBuffer::readImage(uint32_t requested, bool straightAlpha) {
    return startReadImage(requested, straightAlpha).wait();
}

std::shared_ptr<ImageBuffer> RenderBuffer::readImageBufferYUY2() {
    settleClear();
    auto staging = stagedRead(texture, width, height, format);
    auto image = ImageBuffer::make(Dxgi::YUY2, width, height);
    // Packs on the host from the staging rows, unlike the YUY2 route of startReadImage(), which
    // goes through ResourceConvert.
    image->packYUY2(staging->data(), width, height, staging->rowPitch());
    return image;
}

} // namespace Media
