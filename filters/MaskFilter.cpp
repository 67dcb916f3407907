/*
 * Cuts an object's picture by a mask image that is sized, softened, turned and moved over it. The
 * mask choice first goes through prepareMask in preInputVideo; filterVideo then fetches the image,
 * has the shared blur filter soften it and draws it onto the buffer in place, so the buffer handed
 * in is also the one returned. The blend mode alone decides between the normal and the inverted
 * mask.
 */
#include "filters/MaskFilter.h"

#include "filters/BlurFilters.h"
#include "filters/DefaultEffects.h"
#include "media/Direct3DService.h"
#include "media/ShaderResource.h"
#include "media/StateLists.h"
#include "render/MaskSelect.h"
#include "render/RenderObject.h"

#include <algorithm>
#include <cmath>

namespace Effect {

namespace {

constexpr float kTransparent[4] = {0, 0, 0, 0};

void clearPicture(Media::RenderBuffer& picture) {
    if (!picture.renderTargetView)
        picture.createRenderTargetView();
    Media::Direct3DService::DrawScope scope;
    Media::Direct3DService::Get().context->clearRenderTarget(*picture.renderTargetView, kTransparent);
}

// Sampler entry 0 (linear, transparent black outside) as pixel sampler 0; under the caller's draw scope.
void bindBorderSampler() {
    auto& service = Media::Direct3DService::Get();
    const Media::SamplerState* sampler =
        (*Resource::sharedShaderLists().samplerStates)[0].createResource().get();
    if (service.cache().currentSampler == sampler)
        return;
    // The cache is updated together with the device; if it kept the old pointer, a later caller
    // could skip a bind it needs.
    service.context->setSampler(Gpu::ShaderStage::Pixel, 0, sampler->sampler);
    service.cache().currentSampler = sampler;
}

} // namespace

MaskResource::MaskResource() {
    loadProgram(program, "maskByLuminance");
}

void MaskFilter::preInputVideo(Render::RenderObject& render) {
    prepareMask(mask, render);
}

RenderBufferPtr MaskFilter::filterVideo(Render::RenderObject& render, RenderBufferPtr buffer) {
    const float theta = float(angle.getValue(render) * 3.14159265358979 / 180);
    const int32_t side = roundPixels(size.getValue(render));
    const float ratio = float(aspect.getValue(render) * 0.01);
    const bool fit = fitSize.value;
    // A mask without area hides everything, or nothing when inverted. Aspect 100 or -100 gives a
    // ratio of 1 or -1, which would make a side 0 and its inverse below infinite; a fitted mask
    // ignores the ratio.
    if (side <= 0 || (!fit && (ratio <= -1 || ratio >= 1))) {
        if (!invert.value)
            clearPicture(*buffer);
        return buffer;
    }
    RenderBufferPtr picture = getMaskImage(mask, render, side, side);
    if (!picture)
        return buffer;
    // Taken before the blur, which may return a picture of another size: a 200 x 100 image at side
    // 100 gives 0.5, and the blurred picture keeps that scale.
    const float scale = float(side) / float(std::max(picture->width, picture->height));
    const int32_t softness = roundPixels(blur.getValue(render));
    if (softness > 0)
        picture = defaultEffect<BokashiFilter>(u"ぼかし").blurPass(std::move(picture), softness, 0,
                                                                   BokashiFilter::Grow);
    float mw = float(picture->width) * scale;
    float mh = float(picture->height) * scale;
    if (fit) {
        mw = float(buffer->width);
        mh = float(buffer->height);
    } else if (ratio > 0) {
        // Aspect only ever shortens one side: ratio 0.25 leaves 75 of 100 in width, -0.25 leaves
        // 75 of 100 in height.
        mw *= 1 - ratio;
    } else if (ratio < 0) {
        mh *= 1 + ratio;
    }
    auto& r = common();
    // Opened before the staging copy is filled and held through the draw, as the class's instances
    // share these constants.
    Media::Direct3DService::DrawScope scope;
    r.constants.staging = {{-float(buffer->width) * 0.5f - float(x.getValue(render)),
                            -float(buffer->height) * 0.5f - float(y.getValue(render))},
                           {1 / mw, 1 / mh},
                           std::sin(theta),
                           std::cos(theta)};
    bindBorderSampler();
    drawStep(r.program, *buffer, {picture.get()}, &r.constants.upload(),
             invert.value ? FilterBlend::InverseMask : FilterBlend::MaskByAlpha);
    return buffer;
}

} // namespace Effect
