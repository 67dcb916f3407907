/*
 * Draws the edges of a picture in a chosen colour, or sharpens a picture against a blurred copy of
 * itself. In both filters filterVideo reads the item values at the frame, turns percentages into
 * factors and hands them to the method that draws. The edge programs take their values from a
 * class constant block that the instances share, while sharpen sends its level through the shared
 * small block.
 */
#include "filters/EdgeFilters.h"

#include "filters/BlurFilters.h"
#include "media/Direct3DService.h"
#include "media/RenderBuffer.h"
#include "render/RenderObject.h"
#include "timeline/EditService.h"

#include <algorithm>

namespace Effect {

// The edges.

EdgeResource::EdgeResource() {
    loadProgram(programs[EdgeFilter::Color], "edgeColor");
    loadProgram(programs[EdgeFilter::Luminance], "edgeLuminance");
    loadProgram(programs[EdgeFilter::Alpha], "edgeAlpha");
}

RenderBufferPtr EdgeFilter::extract(RenderBufferPtr input, Mode mode, const std::array<float, 4>& color,
                                    float limit, float ratio) {
    auto output = makePicture(input->width, input->height);
    auto& r = common();
    // Held from filling the staging copy to the end of the draw, since other instances write the
    // same copy; drawStep opens its own scope inside this one.
    Media::Direct3DService::DrawScope scope;
    EdgeBlock& block = r.constants.staging;
    block = {};
    std::copy(color.begin(), color.end(), block.color);
    block.limit = limit;
    block.ratio = ratio;
    drawStep(r.programs[mode], *output, {input.get()}, &r.constants.upload());
    return output;
}

RenderBufferPtr EdgeFilter::filterVideo(Render::RenderObject& render, RenderBufferPtr buffer) {
    // A project that stores both checks on shows luma edges.
    const Mode mode = luminanceEdge.value ? Luminance : alphaEdge.value ? Alpha : Color;
    // Threshold 25 becomes a limit of 0.25, and strength 100 a ratio of 1.
    return extract(std::move(buffer), mode, colorOf(render, color), float(threshold.getValue(render) * 0.01),
                   float(strength.getValue(render) * 0.01));
}

bool EdgeFilter::handleEvent(EffectEventRecord& record) {
    if (record.kind != EffectEventRecord::kItemChanged)
        return false;
    // Only both checks on at once is a conflict; the check just edited then stays on and the other
    // is cleared.
    if (!luminanceEdge.value || !alphaEdge.value)
        return true;
    if (record.item == &luminanceEdge)
        alphaEdge.value = false;
    else if (record.item == &alphaEdge)
        luminanceEdge.value = false;
    else
        return true;
    if (record.scope) {
        record.scope->refreshSetting = true;
        record.scope->refreshColorSetting = true;
    }
    return true;
}

// Sharpen.

SharpenResource::SharpenResource() {
    loadProgram(program, "sharpen");
}

RenderBufferPtr ShapeFilter::sharpen(RenderBufferPtr input, int32_t range, float level) {
    if (range <= 0 || level == 0)
        return input;
    // The blur gets a copy because the draw below still reads the unblurred input.
    auto blurred = defaultBlur().blurPass(copyOf(*input), range, 0, BokashiFilter::Clamp);
    auto output = makePicture(input->width, input->height);
    drawWithBlock(common().program, *output, {input.get(), blurred.get()}, SharpenBlock{level});
    return output;
}

RenderBufferPtr ShapeFilter::filterVideo(Render::RenderObject& render, RenderBufferPtr buffer) {
    return sharpen(std::move(buffer), roundPixels(range.getValue(render)),
                   float(strength.getValue(render) * 0.01));
}

} // namespace Effect
