/*
 * Fades and wipes an object in at its start and out at its end. Both filters turn the render time
 * into a gain through fadeProgress; the fade multiplies it into the view's alpha, while the wipe
 * uses it as the progress of a mask that it blends over the picture in place. Whatever the wipe
 * lacks, be it list, entry or mask, leaves the picture unchanged.
 */
#include "filters/TransitionFilters.h"

#include "core/Provider.h"
#include "filters/FilterFrame.h"
#include "filters/TransitionMasks.h"
#include "media/RenderBuffer.h"
#include "media/ResourceHolder.h"
#include "media/TransitionList.h"
#include "render/RenderObject.h"
#include "timeline/Scene.h"

#include <algorithm>

namespace Effect {

FadeProgress fadeProgress(const Render::RenderObject& render, double in, double out) {
    FadeProgress progress;
    if (!render.scene || render.scene->videoRate <= 0)
        return progress;
    const double frameSeconds = double(render.scene->videoScale) / render.scene->videoRate;
    const double start = render.objectFrames.start;
    // The frame offset shifts only the fade-in; the time remaining is counted without it.
    const double elapsed = (render.time - start - render.frameOffset) * frameSeconds;
    const double total = (render.objectFrames.end - start) * frameSeconds;
    const double remaining = total - (render.time - start) * frameSeconds;
    // A length of 0 skips the phase and so avoids the division. At 30 frames per second, 6 frames
    // in is 0.2 s, which for a fade-in of 0.5 s gives a gain of 0.4.
    if (in > 0 && in > elapsed) {
        progress.gain = std::clamp(elapsed / in, 0.0, 1.0);
        progress.fadingIn = true;
    }
    if (out > 0 && out > remaining) {
        // In a short object both phases can overlap; the smaller gain wins.
        progress.gain = std::min(progress.gain, std::clamp(remaining / out, 0.0, 1.0));
        progress.fadingOut = true;
    }
    return progress;
}

RenderBufferPtr FadeFilter::filterVideo(Render::RenderObject& render, RenderBufferPtr buffer) {
    render.view.alpha *= float(fadeProgress(render, fadeIn.getValue(render), fadeOut.getValue(render)).gain);
    return buffer;
}

RenderBufferPtr WipeFilter::filterVideo(Render::RenderObject& render, RenderBufferPtr buffer) {
    const FadeProgress progress = fadeProgress(render, fadeIn.getValue(render), fadeOut.getValue(render));
    if (progress.gain == 1)
        return buffer;
    // The later phase decides.
    const bool inverted = progress.fadingOut ? invertOut.value : invertIn.value;
    // An inverted mask marks the part to remove: at gain 0.3 it is drawn with progress 0.7 and cut
    // out, leaving 0.3.
    const float g = float(inverted ? 1 - progress.gain : progress.gain);
    const auto* holder = System::findService<Resource::ResourceHolder>();
    const Resource::TransitionList* list = holder ? holder->transitions.get() : nullptr;
    if (!list || kind.value < 0 || size_t(kind.value) >= list->size())
        return buffer;
    const auto mask = createTransitionImage((*list)[size_t(kind.value)], buffer->width, buffer->height, g,
                                            roundPixels(blur.getValue(render)), keepAspect.value);
    if (!mask)
        return buffer;
    framePrograms().copy.drawToRenderBufferWithBlend(
        *buffer, *mask, blendState(inverted ? FilterBlend::InverseMask : FilterBlend::MaskByAlpha), nullptr);
    return buffer;
}

} // namespace Effect
