/*
 * Moves a render context to another time before the layers under the control render. Both entry
 * points take the mapped time from mapTime, which reads the context's frame, and only then
 * overwrite time and frame, so a second call would map an already mapped frame. Sound also gets
 * its first sample from that value.
 */
#include "objects/TimeControl.h"

#include "effect/MovementLookup.h"
#include "render/RenderObject.h"
#include "timeline/Scene.h"

#include <algorithm>
#include <cassert>
#include <cmath>

namespace Effect {

namespace {

void setMappedTime(Render::RenderObject& render, double mapped) {
    render.time = mapped;
    render.frame = static_cast<int32_t>(mapped);
}

} // namespace

void TimeControl::initializeItems() {
    position.movement = &MovementLookup::current().findMovement(u"直線移動(時間制御)");
    position.values = {0, 100 * position.scale};
}

double TimeControl::mapTime(const Edit::ObjectFrame& render, int32_t drop) const {
    // A hand-edited project or a script may store 0 or less: such counts act as 1. The product of a
    // frame and a repeat count leaves 32 bits, so the map counts in 64.
    const int64_t d = std::max(drop, 1);
    const int64_t r = std::max(repeat.value, 1);
    const int64_t start = render.objectFrames.start;
    const int64_t length = int64_t{render.objectFrames.end} - start;
    const int64_t relative = render.frame - start;
    // Frames are held first, then repeated, then wrapped to the object. With start 100, end 199, d
    // 5 and r 2, frame 163 is 63 frames in, held at 60, doubled to 120 and wrapped to 20, so the
    // position is read at frame 120.
    const int64_t stepped = (relative - relative % d) * r;
    const auto shown = static_cast<int32_t>(start + stepped % (length + 1));
    const double percent = position.getValueAtFrame(render, shown);
    return percent * 0.01 * static_cast<double>(length) + static_cast<double>(start);
}

int64_t TimeControl::sampleStart(double mapped, int32_t sampleRate, int32_t videoRate, int32_t videoScale) {
    return std::llround(static_cast<double>(sampleRate) * mapped * videoScale / videoRate);
}

void TimeControl::preInputVideo(Render::RenderObject& render) {
    setMappedTime(render, mapTime(render, frameDrop.value));
}

void TimeControl::preInputAudio(Render::RenderObject& render) {
    const double mapped = mapTime(render, 1);
    setMappedTime(render, mapped);
    assert(render.scene && "sound is rendered for a scene");
    render.sampleStart = sampleStart(mapped, static_cast<int32_t>(render.sampleRate), render.scene->videoRate,
                                     render.scene->videoScale);
}

} // namespace Effect
