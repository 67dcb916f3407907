/*
 * Builds the mask for one step of a wipe, choosing the method by the list entry. An entry without
 * path data uses a picture's luminance as its threshold map; the others are a clock sweep, a
 * straight edge or a filled shape. Clock and straight wipes start from an opaque mask that a
 * clipping filter cuts, whereas shapes start transparent and are filled. createTransitionImage
 * rejects empty sizes before any of the helpers runs.
 */
#include "filters/TransitionMasks.h"

#include "filters/BlurFilters.h"
#include "filters/ClipFilters.h"
#include "filters/DefaultEffects.h"
#include "filters/FilterFrame.h"
#include "media/Direct2DService.h"
#include "media/Direct3DService.h"
#include "media/RenderBuffer.h"
#include "media/RenderTarget.h"
#include "media/ShaderList.h"
#include "media/ShaderResource.h"
#include "media/StateLists.h"
#include "render/CacheImage.h"
#include "render/CacheService.h"

#include <algorithm>

namespace Effect {

namespace {

// Black at the given alpha: 1 for masks that are cut down afterwards, 0 for masks that are filled.
std::unique_ptr<Media::ResourceBuffer> cleared(uint32_t width, uint32_t height, float alpha) {
    auto mask = std::make_unique<Media::ResourceBuffer>(width, height);
    const float color[4] = {0, 0, 0, alpha};
    mask->clear(color);
    return mask;
}

// The blur keeps the mask's size, its edges repeated outward.
std::unique_ptr<Media::ResourceBuffer> blurred(Media::ResourceBuffer& mask, int32_t blur) {
    // Made at the mask's size so that the texture can be copied whole. The draw scope covers just
    // this copy and has ended when the blur filter runs.
    auto picture = makePicture(mask.width, mask.height);
    {
        Media::Direct3DService::DrawScope scope;
        Media::Direct3DService::Get().context->copyTexture(picture->texture, mask.texture);
    }
    auto& filter = defaultEffect<BokashiFilter>(u"ぼかし");
    return filter.blurPass(std::move(picture), blur, 0, BokashiFilter::Clamp)->toResourceBuffer(true);
}

std::unique_ptr<Media::ResourceBuffer> shapeMask(const Resource::TransitionEntry& entry, uint32_t width,
                                                 uint32_t height, float progress, int32_t blur,
                                                 bool keepAspect) {
    auto mask = cleared(width, height, 0);
    const auto w = float(width), h = float(height);
    // The figure is centred and grows with the progress: in a 640 × 480 mask with scale 1,
    // progress 0.5 fills 320 × 240 from (160, 120). With keepAspect both sides follow the longer
    // one, giving 320 × 320 from (160, 80). shapeArea uses the same formula, so the two have to
    // change together.
    float sw = w * entry.scale * progress;
    float sh = h * entry.scale * progress;
    if (keepAspect)
        sw = sh = progress * std::max(w, h) * entry.scale;
    // At progress 0 there is no figure to fill and the mask stays transparent.
    if (sw > 0 && sh > 0) {
        const auto geometry =
            Resource::PathData::createPathGeometry(*entry.pathData, (w - sw) / 2, (h - sh) / 2, sw, sh);
        const Media::SolidColorBrush brush(Canvas::Color{1, 1, 1, 1});
        auto target = mask->getSurface();
        target->beginDraw();
        target->drawGeometry(geometry, &brush, 0, 0, nullptr, 0, nullptr);
        target->endDraw();
    }
    return blur > 0 ? blurred(*mask, blur) : std::move(mask);
}

// Sampler entry 1 (linear, clamped) as pixel sampler 0; under the caller's draw scope.
void bindClampedSampler() {
    auto& service = Media::Direct3DService::Get();
    const Media::SamplerState* sampler =
        (*Resource::sharedShaderLists().samplerStates)[1].createResource().get();
    // The cache records what is bound, which saves a repeated call. It must be updated with each
    // binding, or this test would skip a sampler that is needed.
    if (service.cache().currentSampler == sampler)
        return;
    service.context->setSampler(Gpu::ShaderStage::Pixel, 0, sampler->sampler);
    service.cache().currentSampler = sampler;
}

std::unique_ptr<Media::ResourceBuffer> pictureMask(const Resource::TransitionEntry& entry, uint32_t width,
                                                   uint32_t height, float progress, int32_t blur,
                                                   bool keepAspect) {
    Cache::CacheService* caches = Cache::CacheService::instance();
    const std::shared_ptr<Media::ImageBuffer> image =
        caches ? caches->imageCache().getImage(entry.file) : nullptr;
    // An empty image is refused like a missing one, because luminanceMaskBlock divides by the
    // picture's size.
    if (!image || image->width == 0 || image->height == 0)
        return nullptr;
    Media::ResourceBuffer picture(*image);
    auto mask = std::make_unique<Media::ResourceBuffer>(width, height);
    // Opened before the constants and the sampler are set, and held until the mask is drawn, since
    // both belong to this draw.
    Media::Direct3DService::DrawScope scope;
    const auto& constants = sharedConstants(
        luminanceMaskBlock(width, height, image->width, image->height, progress, blur, keepAspect));
    bindClampedSampler();
    Resource::sharedShaderLists().shaderList->maskFromLuminance.drawToResourceBufferWithConstants(
        *mask, picture, constants);
    return mask;
}

} // namespace

// Nothing is clipped to the mask: with keepAspect, 640 × 480, scale 1 and progress 1 the result is
// 640 × 640 at (0, -80).
std::array<float, 4> shapeArea(const Resource::TransitionEntry& entry, uint32_t width, uint32_t height,
                               float progress, bool keepAspect) {
    const auto w = float(width), h = float(height);
    float sw = w * entry.scale * progress;
    float sh = h * entry.scale * progress;
    if (keepAspect)
        sw = sh = progress * std::max(w, h) * entry.scale;
    return {(w - sw) / 2, (h - sh) / 2, sw, sh};
}

LuminanceMaskBlock luminanceMaskBlock(uint32_t width, uint32_t height, uint32_t pictureWidth,
                                      uint32_t pictureHeight, float progress, int32_t blur, bool keepAspect) {
    // Half the width of the soft band; the added 16 keeps it above zero even at blur 0.
    const float b = float(blur + 16) / 384;
    // Moves the band across the whole luminance range and past both ends: at progress 0 it runs
    // from 1 to 1 + 2b, at progress 1 from -2b to 0. For blur 2, b is 0.046875, and progress 0.5
    // centres the band on 0.5.
    const float t = 1 - (2 * b + 1) * progress + b;
    LuminanceMaskBlock block{t - b, t + b, {1, 1}};
    if (!keepAspect)
        return block;
    // The picture's aspect ratio divided by the mask's. A square picture over 1920 × 1080 gives
    // 0.5625, hence a scale of {1, 0.5625}; neither factor exceeds 1. The products are taken in 64
    // bits so that large sizes do not overflow.
    const float r = float(uint64_t(height) * pictureWidth) / float(uint64_t(width) * pictureHeight);
    if (r < 1)
        block.scale[1] = r;
    else
        block.scale[0] = 1 / r;
    return block;
}

std::unique_ptr<Media::ResourceBuffer> createTransitionImage(const Resource::TransitionEntry& entry,
                                                             uint32_t width, uint32_t height, float progress,
                                                             int32_t blur, bool keepAspect) {
    if (width == 0 || height == 0)
        return nullptr;
    // Path data decides first; without it the entry's type is not looked at.
    if (!entry.pathData)
        return pictureMask(entry, width, height, progress, blur, keepAspect);
    switch (entry.type) {
    case Resource::TransitionEntry::Clock: {
        auto mask = cleared(width, height, 1);
        // The angle shrinks from -360 at progress 0 through -270 at 0.25 to 0 at 1, where nothing
        // is left to cut.
        defaultEffect<AngleClipFilter>(u"扇クリッピング")
            .drawMask(*mask, 90, -360 * (1 - progress), 0, 0, blur, false);
        return mask;
    }
    case Resource::TransitionEntry::Horizontal: {
        auto mask = cleared(width, height, 1);
        // The edge starts half a width to one side of the centre and ends half a width to the
        // other: for 640 pixels, -320 at progress 0, -160 at 0.25 and 320 at 1.
        defaultEffect<LineClipFilter>(u"斜めクリッピング")
            .drawMask(*mask, -90, 0, (progress - 0.5f) * float(width), 0, blur);
        return mask;
    }
    case Resource::TransitionEntry::Vertical: {
        auto mask = cleared(width, height, 1);
        // The same travel over the height, with the line turned by a quarter. keepAspect plays no
        // part in the clock and straight wipes.
        defaultEffect<LineClipFilter>(u"斜めクリッピング")
            .drawMask(*mask, 0, 0, 0, (progress - 0.5f) * float(height), blur);
        return mask;
    }
    default:
        return shapeMask(entry, width, height, progress, blur, keepAspect);
    }
}

} // namespace Effect
