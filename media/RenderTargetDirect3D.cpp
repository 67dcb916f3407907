#include "core/Error.h"
#include "media/Dxgi.h"
#include "media/GpuError.h"
#include "media/RenderTarget.h"
#include "media/ResourceBuffer.h"

#include <cassert>

namespace Media {

namespace {

// The GPU scope comes before the 2D lock: a thread that holds the lock may not wait for the scope.
[[maybe_unused]] bool mayTakeGpuScope(const Direct2DService& direct2d) {
    return !direct2d.lock.heldByThisThread() || Direct3DService::Get().context->heldByThisThread();
}

constexpr const char* surfacePlace = "Media::ResourceBuffer::getSurface";
constexpr int32_t noInterface = int32_t(0x80004002);
constexpr int32_t invalidArgument = int32_t(0x80070057);

// Texture drawing paints in the texture's own format; only the working format and masks have one.
Canvas::PixelFormat canvasFormat(const ResourceBuffer& buffer) {
    if (!buffer.texture)
        throw System::Error::fromHResult("buffer.As", surfacePlace, noInterface);
    if (buffer.format == Dxgi::R16G16B16A16_FLOAT)
        return Canvas::PixelFormat::Rgba16FloatPremultiplied;
    if (buffer.format == Dxgi::A8_UNORM)
        return Canvas::PixelFormat::Alpha8;
    throw System::Error::fromHResult("Direct2D.context->CreateBitmapFromDxgiSurface", surfacePlace,
                                     invalidArgument);
}

} // namespace

std::unique_ptr<RenderTargetDirect3D> ResourceBuffer::getSurface() {
    return std::make_unique<RenderTargetDirect3D>(*this);
}

RenderTargetDirect3D::RenderTargetDirect3D(ResourceBuffer& buffer)
    : buffer(buffer), format(canvasFormat(buffer)) {
}

// A drawing left by an exception is dropped: the texture keeps its pixels and the lock is freed.
RenderTargetDirect3D::~RenderTargetDirect3D() {
    if (!painter_)
        return;
    painter_.reset();
    direct2d->lock.unlock();
}

// The read-back and the upload stay outside the 2D lock: the render threads take the GPU context's
// scope first and the lock inside it, so taking them the other way round could deadlock.
void RenderTargetDirect3D::beginDraw() {
    assert(!painter_);
    surface.emplace(readPixels());
    direct2d->lock.lock();
    painter_.emplace(*surface);
}

void RenderTargetDirect3D::endDraw() {
    assert(painter_);
    painter_.reset();
    direct2d->lock.unlock();
    assert(mayTakeGpuScope(*direct2d));
    auto& service = Direct3DService::Get();
    gpuCall("Direct3D.context->UpdateSubresource", "Media::RenderTargetDirect3D::endDraw", [&] {
        Direct3DService::DrawScope scope(service);
        service.context->updateTexture(buffer.texture, surface->bits(), surface->pitch());
    });
    buffer.plainColor.reset();
    surface.reset();
}

Canvas::Surface RenderTargetDirect3D::readPixels() {
    Canvas::Surface pixels(buffer.width, buffer.height, format);
    if (buffer.plainColor) {
        const auto& c = *buffer.plainColor;
        pixels.fill({c[0], c[1], c[2], c[3]});
        return pixels;
    }
    constexpr const char* place = "Media::RenderTargetDirect3D::beginDraw";
    assert(mayTakeGpuScope(*direct2d));
    auto& service = Direct3DService::Get();
    auto readBack = gpuCall("Direct3D.context->Map", place, [&] {
        Direct3DService::DrawScope scope(service);
        return service.context->startReadBack(buffer.texture, pixels.bits(), pixels.pitch());
    });
    waitForReadBack(readBack, place);
    return pixels;
}

void RenderTargetDirect3D::drawGeometry(const Canvas::Path& geometry, const Brush* fill, float x, float y,
                                        const Brush* stroke, float strokeWidth, const StrokeStyle* style) {
    const Canvas::Path moved = geometry.translated(x, y);
    if (stroke && strokeWidth > 0)
        painter().drawPath(moved, stroke->brush, strokeWidth, style ? style->style : Canvas::StrokeStyle{});
    if (fill)
        painter().fillPath(moved, fill->brush);
}

Canvas::Painter& RenderTargetDirect3D::painter() {
    assert(painter_ && "texture drawing outside beginDraw and endDraw");
    return *painter_;
}

} // namespace Media
