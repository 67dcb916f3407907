/*
 * Makes, fills, clears and copies the textures behind GPU pictures, and reads textures back to the
 * CPU. Creating or resizing sets size and format first and then calls createTexture2D, which reads
 * those members; views are made later from the current texture, so they are released before
 * another texture takes its place. plainColor follows the pixels: it is set while the whole
 * picture is one known colour and has to be dropped after any other write, or 2D drawing would
 * start from a colour that is no longer there. Commands are recorded inside a DrawScope, while
 * waiting for a read-back happens after the scope has ended.
 */
#include "media/ResourceBuffer.h"

#include "core/BusyNote.h"
#include "core/Error.h"
#include "media/Dxgi.h"
#include "media/GpuError.h"
#include "media/ResourceConvert.h"

#include <algorithm>
#include <cassert>

namespace Media {

namespace {

uint32_t clampSide(uint32_t side) {
    return std::min(side, ResourceBuffer::maxSize);
}

} // namespace

ResourceBuffer::ResourceBuffer(uint32_t width, uint32_t height)
    : ResourceBuffer(width, height, Direct3DService::Get().pixelFormat, Explicit{}) {
}

ResourceBuffer::ResourceBuffer(uint32_t width, uint32_t height, uint32_t format, Explicit) : format(format) {
    // With both sides zero the object gets its format but no texture, so that create or
    // createTexture2D can fill it later without a first allocation being thrown away.
    if (width == 0 && height == 0)
        return;
    this->width = clampSide(width);
    this->height = clampSide(height);
    createTexture2D();
}

ResourceBuffer::ResourceBuffer(const ImageBuffer& image) : format(Direct3DService::Get().pixelFormat) {
    // The picture is still 0 × 0 here and holds just its format; the resize inside convert gives
    // it its texture before the image is drawn into it.
    if (image.format != format) {
        ResourceConvert().convert(image, *this);
        return;
    }
    create(image);
}

ResourceBuffer::~ResourceBuffer() {
    releaseViews();
}

std::unique_ptr<ResourceBuffer> ResourceBuffer::makeUnique(uint32_t width, uint32_t height, uint32_t format) {
    return std::unique_ptr<ResourceBuffer>(new ResourceBuffer(width, height, format, Explicit{}));
}

void ResourceBuffer::create(const ImageBuffer& image) {
    width = image.width;
    height = image.height;
    // YUY2 is stored as G8R8_G8B8_UNORM, while the width stays counted in pixels.
    format = image.format == Dxgi::YUY2 ? Dxgi::G8R8_G8B8_UNORM : image.format;
    releaseViews();
    createTexture2D(image.data.data(), image.pitch);
}

void ResourceBuffer::update(const ImageBuffer& image) {
    // Mapped as in create, because `format` holds the mapped value: comparing the raw YUY2 code
    // would find a difference on each frame and make a new texture every time.
    const uint32_t imageFormat = image.format == Dxgi::YUY2 ? Dxgi::G8R8_G8B8_UNORM : image.format;
    if (!texture || image.width != width || image.height != height || imageFormat != format) {
        create(image);
        return;
    }
    Direct3DService::DrawScope scope(*service);
    service->context->updateTexture(texture, image.data.data(), image.pitch);
    // The texture object stays the same, so existing views remain valid; only the colour noted for
    // the old pixels has to go.
    markWritten();
}

void ResourceBuffer::resize(uint32_t width, uint32_t height) {
    if (width == this->width && height == this->height)
        return;
    this->width = clampSide(width);
    this->height = clampSide(height);
    releaseViews();
    createTexture2D();
}

// Uses the current width, height and format and leaves the views alone, so a caller that may have
// views calls releaseViews first. Without pixels the picture counts as transparent: emplace() sets
// all four floats of plainColor to zero. With pixels no colour is known.
void ResourceBuffer::createTexture2D(const void* pixels, uint32_t pitch) {
    // Formats outside this list can be sampled but get neither render target nor storage usage, so
    // they serve as sources for a pass and not as its target.
    const bool writable = format == service->pixelFormat || format == service->maskFormat ||
                          format == Dxgi::R32_FLOAT || format == Dxgi::R32G32_FLOAT;
    Gpu::TextureDesc desc{width, height, Dxgi::toGpu(format),
                          writable ? Gpu::UsageSampled | Gpu::UsageRenderTarget | Gpu::UsageStorage
                                   : uint32_t(Gpu::UsageSampled)};
    texture.reset();
    plainColor.reset();
    if (!pixels)
        plainColor.emplace();
    texture = gpuCall("Direct3D.device->CreateTexture2D", "Media::ResourceBuffer::createTexture2D", [&] {
        // A large picture takes a while to go up: each band of it is work that moves on.
        return pixels ? service->device->createTexture(desc, pixels, pitch, System::markProgress)
                      : service->device->createTexture(desc);
    });
}

void ResourceBuffer::createShaderResourceView() {
    shaderResourceView = gpuCall(
        "Direct3D.device->CreateShaderResourceView", "Media::ResourceBuffer::createShaderResourceView",
        [&] { return service->device->createView(texture, Gpu::ViewKind::ShaderResource); });
}

void ResourceBuffer::createRenderTargetView() {
    renderTargetView =
        gpuCall("Direct3D.device->CreateRenderTargetView", "Media::ResourceBuffer::createRenderTargetView",
                [&] { return service->device->createView(texture, Gpu::ViewKind::RenderTarget); });
}

void ResourceBuffer::createUnorderedAccessView() {
    unorderedAccessView = gpuCall(
        "Direct3D.device->CreateUnorderedAccessView", "Media::ResourceBuffer::createUnorderedAccessView",
        [&] { return service->device->createView(texture, Gpu::ViewKind::UnorderedAccess); });
}

// Size, format and plainColor stay as they were, so a caller that goes on using the picture must
// follow with createTexture2D. Other owners of the shared texture keep it alive.
void ResourceBuffer::releaseViews() {
    unorderedAccessView.reset();
    renderTargetView.reset();
    shaderResourceView.reset();
    texture.reset();
}

void ResourceBuffer::clear(const float color[4]) {
    if (!renderTargetView)
        createRenderTargetView();
    Direct3DService::DrawScope scope(*service);
    service->context->clearRenderTarget(*renderTargetView, color);
    plainColor = {color[0], color[1], color[2], color[3]};
}

void ResourceBuffer::copyRegion(ResourceBuffer& source, uint32_t x, uint32_t y, uint32_t w, uint32_t h) {
    if (width > x + w || height > y + h)
        return;
    // The device would refuse a box outside either picture; copy only what lies inside both.
    const uint32_t copyWidth = std::min({w, width, source.width > x ? source.width - x : 0});
    const uint32_t copyHeight = std::min({h, height, source.height > y ? source.height - y : 0});
    Direct3DService::DrawScope scope(*service);
    service->context->copyRegion(texture, 0, 0, source.texture, x, y, copyWidth, copyHeight);
    markWritten();
}

std::unique_ptr<ResourceBuffer> ResourceBuffer::clone() {
    auto copy = std::make_unique<ResourceBuffer>(width, height);
    if (!texture || !copy->texture)
        return copy;
    Direct3DService::DrawScope scope(*service);
    service->context->copyTexture(copy->texture, texture);
    // The constructor marked the copy as transparent, which stops being true once the pixels are
    // copied; taking over the source's value, known or not, corrects that.
    copy->plainColor = plainColor;
    return copy;
}

std::unique_ptr<ResourceBuffer> ResourceBuffer::cloneResized(uint32_t newWidth, uint32_t newHeight,
                                                             int32_t offsetX, int32_t offsetY) {
    auto copy = std::make_unique<ResourceBuffer>(newWidth, newHeight);
    Direct3DService::DrawScope scope(*service);
    const float transparent[4] = {0, 0, 0, 0};
    // Covers the margins that the old picture does not reach. clear opens a DrawScope of its own,
    // so scopes must be able to nest on one thread.
    copy->clear(transparent);
    // A positive offset moves the picture inside the copy, a negative one cuts off its left or
    // top. For 100 × 50 into 80 × 60 at (-30, 5): dx = 0, sx = 30, dy = 5, sy = 0, so w = min(70,
    // 80) = 70 and h = min(50, 55) = 50. The 64-bit values keep differences below zero negative,
    // and the test below then skips the copy.
    const int64_t dx = std::max(offsetX, 0), dy = std::max(offsetY, 0);
    const int64_t sx = std::max(-int64_t(offsetX), int64_t(0)), sy = std::max(-int64_t(offsetY), int64_t(0));
    const int64_t w = std::min(int64_t(width) - sx, int64_t(copy->width) - dx);
    const int64_t h = std::min(int64_t(height) - sy, int64_t(copy->height) - dy);
    if (dx < copy->width && dy < copy->height && w > 0 && h > 0) {
        service->context->copyRegion(copy->texture, uint32_t(dx), uint32_t(dy), texture, uint32_t(sx),
                                     uint32_t(sy), uint32_t(w), uint32_t(h));
        copy->markWritten();
    }
    return copy;
}

void ResourceBuffer::copyFromRGBA(uint32_t format, const void* pixels, uint32_t width, uint32_t height) {
    constexpr const char* place = "Media::ResourceBuffer::copyFromRGBA";
    if (this->width != 0 || this->height != 0)
        throw System::Error::withNote(place, "already allocated resource buffer.");
    if (format != Dxgi::R8G8B8A8_UNORM && format != Dxgi::B8G8R8A8_UNORM)
        throw System::Error::withNote(place, "invalid pixel format.");
    this->format = format;
    this->width = width;
    this->height = height;
    // Rows are taken as tightly packed at four bytes a pixel: 100 pixels make a pitch of 400.
    createTexture2D(pixels, width * 4);
}

CpuAccessBuffer::CpuAccessBuffer(uint32_t width, uint32_t height, uint32_t format) {
    auto& service = Direct3DService::Get();
    texture =
        gpuCall("Direct3DService::Get().device->CreateTexture2D", "Media::CpuAccessBuffer::CpuAccessBuffer",
                [&] { return service.device->createStagingBuffer(width, height, Dxgi::toGpu(format)); });
}

void CpuAccessBuffer::copyFrom(const std::shared_ptr<Gpu::Texture>& source) {
    constexpr const char* place = "Media::CpuAccessBuffer::copyFrom";
    assert(texture && "a staging buffer is read once");
    auto& service = Direct3DService::Get();
    // The staging buffer is moved into the read-back, which leaves `texture` null; a second call
    // therefore needs a new CpuAccessBuffer. The scope ends with the lambda, so other threads can
    // record while this one waits.
    readBack = gpuCall("Direct3DService::Get().context->Map", place, [&] {
        Direct3DService::DrawScope scope(service);
        return service.context->startReadBack(source, std::move(texture));
    });
    waitForReadBack(*readBack, place);
}

void waitForReadBack(Gpu::ReadBack& readBack, const char* place) {
    gpuCall("Direct3DService::Get().context->Map", place, [&] { readBack.wait(); });
}

DisplayImage::DisplayImage() {
    image.format = Dxgi::R8G8B8A8_UNORM;
}

} // namespace Media
