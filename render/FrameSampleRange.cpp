/*
 * Maps video frames to audio samples, taking a frame's length as the distance between its own
 * rounded start and the next one's, so that rounding errors never add up.
 */
#include "render/FrameSampleRange.h"

#include "render/RenderObject.h"
#include "timeline/Object.h"
#include "timeline/Scene.h"

#include <cassert>
#include <cmath>

namespace Render {

int64_t sampleOfFrame(const Edit::Scene& scene, int64_t frame) {
    // std::llround rounds halves away from zero.
    return std::llround(double(scene.audioRate) * double(frame) * scene.videoScale / scene.videoRate);
}

FrameSampleRange getFrameSampleRange(const RenderObject& render) {
    assert(render.scene && render.object);
    const Edit::Scene& scene = *render.scene;
    FrameSampleRange range;
    range.sampleRate = static_cast<uint32_t>(scene.audioRate);
    range.start = sampleOfFrame(scene, render.frame);
    // At 44100 Hz and 30000/1001 frames a second, frames 1, 2 and 3 start at 1471, 2943 and 4414,
    // so the counts vary: 1472, then 1471.
    range.count = static_cast<uint32_t>(sampleOfFrame(scene, int64_t(render.frame) + 1) - range.start);
    range.relativePosition = range.start - sampleOfFrame(scene, render.object->start);
    return range;
}

} // namespace Render
