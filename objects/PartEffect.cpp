/*
 * Filters what has already been drawn into the frame and puts the result back, either whole or
 * through a mask. controlVideo copies the frame, runs the filters on the copy and works out how
 * the two line up. It then leaves the drawing to blendThroughMask or copies the whole picture
 * itself. The mask is requested ahead in preInputVideo.
 */
#include "objects/PartEffect.h"

#include "filters/BlurFilters.h"
#include "filters/DefaultEffects.h"
#include "objects/InputPicture.h"
#include "render/MaskSelect.h"
#include "render/RenderObject.h"
#include "render/RenderSection.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace Effect {

namespace {

// Entries of the blend list that weigh the program's first output by the alpha m of its second one:
// src·m + dst(1 - m) inside the mask, src(1 - m) + dst·m outside it.
constexpr auto kInsideMask = static_cast<FilterBlend>(6);
constexpr auto kOutsideMask = static_cast<FilterBlend>(5);

} // namespace

PartResource::PartResource() {
    loadProgram(program, "maskedOffsetCopy");
}

void PartEffect::preInputVideo(Render::RenderObject& render) {
    prepareMask(mask, render);
}

OutputView PartEffect::getOutputView(Render::RenderObject& render) {
    // Only this copy is zeroed; controlVideo still reads the position and centre from
    // `render.view`.
    OutputView view = render.view;
    view.x = view.y = view.z = 0;
    view.centerX = view.centerY = view.centerZ = 0;
    return view;
}

void PartEffect::drawAnchors(Render::RenderObject& render, const EffectHandle& self, int32_t width,
                             int32_t height) {
    // Without a mask shape the position items play no part in the drawing, so there is nothing to
    // place by hand.
    if (maskIsBackground())
        return;
    MoveXYAnchorEffect::drawAnchors(render, self, width, height);
}

bool PartEffect::maskIsBackground() const {
    // A scene number of 0 already counts as a mask; only negative ones mean no scene.
    return mask.scene < 0 && mask.path.empty() && mask.figure == 0;
}

void PartEffect::controlVideo(Render::RenderObject& render) {
    render.view.camera.reset();
    render.view.group.reset();
    Media::RenderBuffer* frame = render.view.frame;
    if (!frame)
        return;
    Render::RenderWorkerBase::RenderSection::createObjectList(render, kMediaVideo);
    // The filters get a copy, so the frame keeps the unfiltered pixels that the mask blends
    // against.
    Media::RenderBufferPtr copy = render.applyFilters(toRenderBuffer(frame->toResourceBuffer(true)));
    if (!copy)
        return;
    // The copy's centre lands on the frame's centre.
    const OutputView& view = render.view;
    // A frame 100 wide whose copy grew to 120 gives 10, so frame centre 50 meets copy centre 60.
    // If a filter also moved `view.x` by 4, the offset is 6.
    const int32_t offset[2] = {
        roundPixels((double(copy->width) - frame->width) * 0.5 + view.centerX - view.x),
        roundPixels((double(copy->height) - frame->height) * 0.5 + view.centerY - view.y)};
    const bool background = maskIsBackground();
    // Without a mask the copy covers everything, or nothing when inverted. With one, true means
    // the case is finished; false means the mask has no area, so its inverse is the whole frame
    // and the copy below is due.
    if (background ? invert.value : (blendThroughMask(render, *copy, offset) || !invert.value))
        return;
    drawWithBlock(framePrograms().offsetCopy, *frame, {copy.get()}, OffsetBlock{{offset[0], offset[1]}});
}

bool PartEffect::blendThroughMask(Render::RenderObject& render, Media::RenderBuffer& copy,
                                  const int32_t offset[2]) {
    const int32_t side = roundPixels(size.getValue(render));
    const double ratio = aspect.getValue(render) / 100;
    // Leaving here also keeps the divisions by width and height below away from zero.
    if (side <= 0 || ratio <= -1 || ratio >= 1)
        return false;
    Media::RenderBufferPtr picture = getMaskImage(mask, render, side, side);
    // A mask that cannot be made leaves the frame as it is.
    if (!picture)
        return true;
    // Measured before the blur enlarges the picture, so the soft edge spreads outwards instead of
    // shrinking the shape. For side 200 and a picture 100 wide the scale is 2; if the blur widens
    // it to 120, the mask becomes 240 wide.
    const double scale = double(side) / std::max(picture->width, picture->height);
    const int32_t softness = roundPixels(blur.getValue(render));
    if (softness > 0)
        picture = defaultEffect<BokashiFilter>(u"ぼかし").blurPass(std::move(picture), softness, 0,
                                                                   BokashiFilter::Grow);
    double width = picture->width * scale;
    double height = picture->height * scale;
    if (ratio > 0)
        width *= 1 - ratio;
    else if (ratio < 0)
        height *= 1 + ratio;
    Media::RenderBuffer& frame = *render.view.frame;
    const double theta = angle.getValue(render) * std::numbers::pi / 180;
    auto& r = common();
    Media::Direct3DService::DrawScope scope;
    // The second pair moves the origin to the mask's centre: with a frame 1920 wide and x at 100
    // it is -1060, which cancels out at pixel 1060.
    r.constants.staging = {
        {offset[0], offset[1]},
        {float(-0.5 * frame.width - x.getValue(render)), float(-0.5 * frame.height - y.getValue(render))},
        {float(1 / width), float(1 / height)},
        float(std::sin(theta)),
        float(std::cos(theta))};
    bindSampler(0);
    // The constants are uploaded here, so `staging` must be complete by now. Inverting changes
    // only the blend, not the mask.
    drawStep(r.program, frame, {&copy, picture.get()}, &r.constants.upload(),
             invert.value ? kOutsideMask : kInsideMask);
    return true;
}

} // namespace Effect
